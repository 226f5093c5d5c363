// SPDX-License-Identifier: MIT
#include "dictation/InsertionText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace qrv::InsertionText {

namespace {

QStringList splitLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{0B}\\x{0C}\\x{85}]"));
    return text.split(lineBreak);
}

bool isNumberCharacter(QChar c)
{
    return c.isNumber();
}

} // namespace

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString leftCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

bool looksLikeList(const QString& text)
{
    static const QString bullets = QStringLiteral("-*+\u2022\u25E6\u25AA");
    for (QString line : splitLines(text)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.size() >= 2 && bullets.contains(line.at(0)) && line.at(1).isSpace())
            return true;
        const qsizetype dot = line.indexOf(QLatin1Char('.'));
        const qsizetype paren = line.indexOf(QLatin1Char(')'));
        qsizetype first = -1;
        if (dot >= 0 && paren >= 0)
            first = std::min(dot, paren);
        else
            first = std::max(dot, paren);
        if (first > 0 && first + 1 < line.size() && line.at(first + 1).isSpace()) {
            const QStringView digits = QStringView(line).left(first);
            if (std::all_of(digits.begin(), digits.end(), isNumberCharacter))
                return true;
        }
    }
    return false;
}

bool looksLikeCode(const QString& text)
{
    static const QStringList fragments = {
        QStringLiteral("{"),       QStringLiteral("}"),       QStringLiteral("=>"),          QStringLiteral("=="),
        QStringLiteral("!="),      QStringLiteral("://"),     QStringLiteral("npm "),        QStringLiteral("git "),
        QStringLiteral("docker "), QStringLiteral("swiftc "), QStringLiteral("xcodebuild "), QStringLiteral("import "),
        QStringLiteral("func "),   QStringLiteral("class "),  QStringLiteral("let "),        QStringLiteral("const "),
        QStringLiteral("var "),
    };
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const QString& fragment) { return text.contains(fragment, Qt::CaseInsensitive); });
}

QString clipboardInsertionText(const QString& text, MarkdownFormattingMode mode)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QString body;
    if (mode == MarkdownFormattingMode::plain || t.startsWith(QStringLiteral("```")) || looksLikeList(t)) {
        body = t;
    } else if (looksLikeCode(t)) {
        QString fence = QStringLiteral("```");
        while (t.contains(fence))
            fence += QLatin1Char('`');
        body = fence + QStringLiteral("text\n") + t + QLatin1Char('\n') + fence;
    } else {
        QStringList lines = splitLines(t);
        for (QString& line : lines)
            line.prepend(QStringLiteral("> "));
        body = lines.join(QLatin1Char('\n'));
    }
    return QStringLiteral("\n\n") + body + QStringLiteral("\n\n");
}

QString insertionPreview(const QString& text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString line = text;
    line.replace(whitespace, QStringLiteral(" "));
    return leftCharacters(line.trimmed(), 180);
}

void sortMarkersByTime(ProjectFileMarkers& markers)
{
    std::stable_sort(markers.begin(), markers.end(), [](const ProjectFileMarker& a, const ProjectFileMarker& b) {
        return a.timeOffset < b.timeOffset;
    });
}

QString markerOnlyText(const ProjectFileMarkers& markers)
{
    ProjectFileMarkers sorted = markers;
    sortMarkersByTime(sorted);
    QStringList texts;
    for (const ProjectFileMarker& marker : sorted) {
        const QString text = marker.assemblyText().trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace qrv::InsertionText
