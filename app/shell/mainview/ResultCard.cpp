// SPDX-License-Identifier: MIT
#include "shell/mainview/ResultCard.h"

#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"
#include "history/TranscriptionHistoryStore.h"
#include "history/ui/TranscriptionTextView.h"
#include "platform/SystemClipboard.h"
#include "shell/mainview/MainViewText.h"
#include "widgets/ActionButton.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qrv {
namespace {

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

Clipboard& systemClipboard()
{
    static SystemClipboard clipboard;
    return clipboard;
}

} // namespace

ResultCard::ResultCard(const AppSettings& settings, const DictationCoordinator& coordinator,
                       const TranscriptionHistoryStore& history, Clipboard* clipboard, RunAfter runAfter,
                       QWidget* parent)
    : QWidget(parent), m_settings(settings), m_coordinator(coordinator), m_history(history), m_clipboard(clipboard),
      m_runAfter(std::move(runAfter)), m_column(new QVBoxLayout(this)), m_status(new QLabel(this)),
      m_actions(new QWidget(this))
{
    setObjectName(QStringLiteral("resultCard"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_status->setObjectName(QStringLiteral("resultStatus"));
    QFont small = m_status->font();
    small.setPixelSize(10);
    m_status->setFont(small);
    m_status->setAlignment(Qt::AlignCenter);
    // A notice of a few sentences stays whole: it wraps within the card, and
    // is never read as markup (it may quote a server's words).
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_column->addWidget(m_status);

    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    const QColor accent = Palette::accent(this);
    auto make = [&](const char* name, const char* symbol, const QColor& color) {
        auto* button = new ActionButton(QString::fromLatin1(symbol), color, QString(), m_actions);
        button->setObjectName(QString::fromLatin1(name));
        row->addWidget(button);
        return button;
    };
    m_retry = make("resultRetry", "waveform", accent);
    m_improve = make("resultImprove", "sparkles", accent);
    m_download = make("resultDownload", "arrow.down.circle", accent);
    m_report = make("resultReport", "hand.thumbsdown", Palette::orange());
    m_delete = make("resultDelete", "trash", Palette::red());
    row->addStretch(1);
    m_column->addWidget(m_actions);
    connect(m_retry, &QAbstractButton::clicked, this, [this] {
        if (m_item)
            emit retryRequested(*m_item);
    });
    connect(m_improve, &QAbstractButton::clicked, this, [this] {
        if (m_item)
            emit improveRequested(*m_item);
    });
    connect(m_download, &QAbstractButton::clicked, this, [this] {
        if (m_item)
            emit downloadRequested(*m_item);
    });
    connect(m_report, &QAbstractButton::clicked, this, [this] {
        if (m_item)
            emit reportRequested(*m_item);
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (m_item)
            emit deleteRequested(m_item->id);
    });
}

QString ResultCard::text(const char* key) const
{
    return mainViewText(m_settings, key);
}

bool ResultCard::isSuccessStatus(const QString& status) const
{
    // A tick marks what went through; failures and notes are shown bare.
    for (const char* key :
         {"inserted", "copied", "clipboard_insertion_added", "transcription_updated", "fixed_by_ai"}) {
        if (status == text(key))
            return true;
    }
    return false;
}

void ResultCard::showStatus(const QString& status)
{
    // Green and a tick only for what went through: a failure or a note is
    // shown in the text's own colour.
    const bool success = isSuccessStatus(status);
    const QString shown = withLongRunsElided(status, m_status->fontMetrics(), kLongestCaptionRunWidth);
    m_status->setText(success ? QStringLiteral("✓ ") + shown : shown);
    m_status->setToolTip(shown == status ? QString() : plainToolTip(status));
    const QString style =
        QStringLiteral("color: %1;").arg(Palette::css(success ? Palette::green() : Palette::primary(this)));
    // Set only when it changes: a new style sheet restyles the label.
    if (m_status->styleSheet() != style)
        m_status->setStyleSheet(style);
}

ActionButton* ResultCard::button(const QString& objectName) const
{
    return m_actions->findChild<ActionButton*>(objectName);
}

bool ResultCard::hasActionsRow() const
{
    return m_actions->isVisibleTo(this);
}

void ResultCard::refresh(const QString& shown, ResultActivity activity)
{
    const MarkdownFormattingMode mode = m_settings.markdownFormattingMode();
    const int language = static_cast<int>(m_settings.interfaceLanguage());
    if (!m_textView || shown != m_shownText || mode != m_shownMode || language != m_shownLanguage) {
        delete m_textView;
        m_textView = new TranscriptionTextView(shown, text("copied"), text("click_to_copy"), mode,
                                               m_clipboard ? *m_clipboard : systemClipboard(), m_runAfter, this);
        m_column->insertWidget(0, m_textView);
        m_shownText = shown;
        m_shownMode = mode;
        m_shownLanguage = language;
    }

    const auto& status = m_coordinator.statusMessage();
    m_status->setVisible(status.has_value());
    if (status)
        showStatus(*status);

    m_item = m_history.item(m_coordinator.currentHistoryItemID());
    m_actions->setVisible(m_item.has_value());
    if (!m_item)
        return;
    const bool busy = activity != ResultActivity::none;
    const bool hasAudio = m_item->hasAudioFile();
    const bool textsBlank = isBlank(m_item->text) && isBlank(m_item->rawText);
    const bool reportable = hasAudio || !isBlank(m_item->text) || !isBlank(m_item->rawText);
    m_retry->setProcessing(activity == ResultActivity::retrying);
    m_retry->setEnabled(hasAudio && !busy);
    m_retry->setToolTip(text("retry_transcription"));
    m_improve->setProcessing(activity == ResultActivity::improving);
    m_improve->setEnabled(!textsBlank && !busy);
    m_improve->setToolTip(text("improve_transcription"));
    m_download->setEnabled(hasAudio);
    m_download->setToolTip(text("download_audio_recording"));
    m_report->setEnabled(reportable && !busy);
    m_report->setToolTip(text("feedback.report_problem_tooltip"));
    m_delete->setEnabled(!busy);
    m_delete->setToolTip(text("delete_history_item"));
}

} // namespace qrv

#include "moc_ResultCard.cpp"
