// SPDX-License-Identifier: MIT
#include "dictation/ClipboardInsertion.h"

#include "dictation/InsertionText.h"
#include "processing/ClipboardHTMLMarkdownConverter.h"

#include <QMimeData>

#include <algorithm>

namespace qrv {

namespace {

// The owner hung on the text, or its time ran out while it sent it.
bool textNotGiven(const QList<ClipboardLoss>& notKept)
{
    return std::any_of(notKept.cbegin(), notKept.cend(), [](const ClipboardLoss& loss) {
        return (loss.kind == ClipboardKind::text || loss.kind == ClipboardKind::everything)
               && (loss.reason == ClipboardLossReason::notAnswered || loss.reason == ClipboardLossReason::tookTooLong);
    });
}

} // namespace

ClipboardInsertion ClipboardInsertion::prepare(const QMimeData* data, MarkdownFormattingMode mode,
                                               const QList<ClipboardLoss>& notKept)
{
    ClipboardInsertion insertion;
    const std::optional<QString> html = data && data->hasHtml() ? std::optional<QString>(data->html()) : std::nullopt;
    insertion.hasHTML = html.has_value();
    insertion.m_htmlCharacters = html ? InsertionText::characterCount(*html) : 0;
    const QString text = data && data->hasText() ? data->text().trimmed() : QString();
    if (text.isEmpty()) {
        if (textNotGiven(notKept))
            insertion.status = Status::NotAnswered;
        return insertion; // an HTML string alone is not enough
    }
    insertion.characters = InsertionText::characterCount(text);
    if (text.toUtf8().size() > kMaximumBytes) {
        insertion.status = Status::TooLarge;
        return insertion;
    }
    QString source = text;
    if (mode != MarkdownFormattingMode::plain && html) {
        if (const auto converted = ClipboardHTMLMarkdownConverter::markdown(*html))
            source = *converted;
    }
    insertion.m_sourceCharacters = InsertionText::characterCount(source);
    insertion.markerText = InsertionText::clipboardInsertionText(source, mode);
    insertion.status = Status::Ready;
    return insertion;
}

bool ClipboardInsertion::convertsHtml(const QMimeData* data, MarkdownFormattingMode mode)
{
    return data && mode != MarkdownFormattingMode::plain && data->hasHtml() && data->hasText();
}

QStringList ClipboardInsertion::developerLogLines(const QMimeData* data, MarkdownFormattingMode mode) const
{
    return {QStringLiteral("Markdown mode: ") + rawValue(mode),
            QStringLiteral("Clipboard types: ")
                + (data ? data->formats().join(QStringLiteral(", ")) : QStringLiteral("<none>")),
            QStringLiteral("Clipboard chars: ") + QString::number(characters),
            QStringLiteral("Clipboard HTML chars: ") + QString::number(m_htmlCharacters),
            QStringLiteral("Insertion source chars: ") + QString::number(m_sourceCharacters),
            QStringLiteral("Marker insertion chars: ") + QString::number(InsertionText::characterCount(markerText))};
}

} // namespace qrv
