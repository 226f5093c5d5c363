// SPDX-License-Identifier: MIT
#include "processing/ClipboardHTMLMarkdownConverter.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace qrv::ClipboardHTMLMarkdownConverter {

namespace {

enum class ListKind { Unordered, Ordered };

struct ListContext {
    ListKind kind = ListKind::Unordered;
    int counter = 1;
};

bool isSpace(QChar c)
{
    return c.isSpace();
}

// Comments, and elements whose content never renders, dropped with
// everything inside. One forward scan per kind, so clipboard text full of
// unclosed openings costs linear time, not a rescan from each of them.
QString withoutHiddenParts(const QString& html)
{
    QString result;
    result.reserve(html.size());
    qsizetype pos = 0;
    while (pos < html.size()) {
        const qsizetype open = html.indexOf(QLatin1String("<!--"), pos);
        if (open < 0) {
            result += QStringView(html).mid(pos);
            break;
        }
        result += QStringView(html).mid(pos, open - pos);
        const qsizetype close = html.indexOf(QLatin1String("-->"), open + 4);
        if (close < 0)
            break; // an unclosed comment hides the rest
        pos = close + 3;
    }

    for (const QLatin1String name :
         {QLatin1String("head"), QLatin1String("style"), QLatin1String("script"), QLatin1String("title")}) {
        const QString opening = QLatin1Char('<') + name;
        const QString closing = QStringLiteral("</") + name;
        QString kept;
        kept.reserve(result.size());
        qsizetype from = 0;
        qsizetype search = 0;
        while (true) {
            const qsizetype open = result.indexOf(opening, search, Qt::CaseInsensitive);
            if (open < 0)
                break;
            const qsizetype after = open + opening.size();
            // "<headline>" is not "<head>": the name must end there.
            if (after < result.size() && result[after].isLetterOrNumber()) {
                search = after;
                continue;
            }
            const qsizetype close = result.indexOf(closing, after, Qt::CaseInsensitive);
            const qsizetype closeEnd = close < 0 ? -1 : result.indexOf(QLatin1Char('>'), close);
            if (closeEnd < 0)
                break; // never closed: later openings cannot be closed either
            kept += QStringView(result).mid(from, open - from);
            from = search = closeEnd + 1;
        }
        kept += QStringView(result).mid(from);
        result = kept;
    }
    return result;
}

// Tags the table below does not handle but which a browser renders as a
// break or a cell boundary: the text on either side must not run together.
bool separatesText(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"),
        QStringLiteral("h6"), QStringLiteral("blockquote"), QStringLiteral("table"), QStringLiteral("thead"),
        QStringLiteral("tbody"), QStringLiteral("tfoot"), QStringLiteral("tr"), QStringLiteral("td"),
        QStringLiteral("th"), QStringLiteral("caption"), QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("header"), QStringLiteral("footer"), QStringLiteral("nav"), QStringLiteral("aside"),
        QStringLiteral("main"), QStringLiteral("figure"), QStringLiteral("figcaption"), QStringLiteral("dl"),
        QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("hr"), QStringLiteral("address"),
        QStringLiteral("body"), QStringLiteral("html"),
        // The tags of the table itself also separate when they write nothing.
        QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("br"), QStringLiteral("ul"), QStringLiteral("ol"),
        QStringLiteral("li"), QStringLiteral("pre")};
    return names.contains(name);
}

struct Tag {
    QString name;
    QString text; // the whole tag, lower-cased, for the class tests
    bool closing = false;
};

Tag parseTag(const QString& token)
{
    Tag tag;
    QString inner = token;
    while (inner.startsWith(QLatin1Char('<')) || inner.startsWith(QLatin1Char('>')))
        inner.remove(0, 1);
    while (inner.endsWith(QLatin1Char('<')) || inner.endsWith(QLatin1Char('>')))
        inner.chop(1);
    inner = inner.trimmed().toLower();
    if (inner.startsWith(QLatin1Char('/'))) {
        tag.closing = true;
        inner.remove(0, 1);
    }
    static const QRegularExpression separators(QStringLiteral("[\\s/]+"));
    const QStringList pieces = inner.split(separators, Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        tag.name = pieces.first();
    tag.text = token.toLower();
    return tag;
}

class Converter {
public:
    QString run(const QString& html);

private:
    void handleTag(const Tag& tag);
    void handleText(const QString& raw);
    void paragraphBreak();
    void newlineIfNeeded();
    void openFence();
    void closeFence();
    void flushInlineCode();
    bool needsSpaceBefore() const;

    QString m_out;
    std::vector<ListContext> m_lists;
    std::vector<bool> m_codeIsBlock; // one entry per open code element
    std::vector<bool> m_spanIsCode;  // one entry per open span element
    int m_blockDepth = 0;
    int m_inlineDepth = 0;
    bool m_pendingMarker = false;
    bool m_pendingSpace = false; // the source had whitespace since the last text written
    bool m_fenceJustOpened = false;
    QString m_inlineCode; // text of the inline code span being collected
    bool m_inlineSpaceBefore = false;
};

QString Converter::run(const QString& html)
{
    // Tokens: a tag "<...>" with at least one character inside, or a run of
    // text up to the next "<". A "<" without a ">" after it is lost. The next
    // ">" is remembered, so many such "<" cost no rescans.
    const QString source = withoutHiddenParts(html);
    qsizetype pos = 0;
    qsizetype nextClose = -1;
    while (pos < source.size()) {
        if (source[pos] != QLatin1Char('<')) {
            qsizetype end = source.indexOf(QLatin1Char('<'), pos);
            if (end < 0)
                end = source.size();
            handleText(source.mid(pos, end - pos));
            pos = end;
            continue;
        }
        if (nextClose != -2 && nextClose <= pos)
            nextClose = source.indexOf(QLatin1Char('>'), pos + 1);
        if (nextClose < 0)
            nextClose = -2; // no ">" anywhere after this point
        if (nextClose == -2 || nextClose == pos + 1) {
            ++pos; // lost
            continue;
        }
        handleTag(parseTag(source.mid(pos, nextClose - pos + 1)));
        pos = nextClose + 1;
    }
    flushInlineCode();
    if (m_blockDepth > 0)
        closeFence();

    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    m_out.replace(manyBreaks, QStringLiteral("\n\n"));
    return m_out.trimmed();
}

void Converter::paragraphBreak()
{
    if (m_out.isEmpty() || m_out.endsWith(QLatin1String("\n\n")))
        return;
    if (!m_out.endsWith(QLatin1Char('\n')))
        m_out += QLatin1Char('\n');
    m_out += QLatin1Char('\n');
}

void Converter::newlineIfNeeded()
{
    if (!m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')))
        m_out += QLatin1Char('\n');
}

void Converter::openFence()
{
    paragraphBreak();
    m_out += QLatin1String("```text\n");
    m_fenceJustOpened = true;
}

void Converter::closeFence()
{
    newlineIfNeeded();
    m_out += QLatin1String("```");
    paragraphBreak();
    m_fenceJustOpened = false;
}

bool Converter::needsSpaceBefore() const
{
    return !m_pendingMarker && !m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n'))
           && !m_out.endsWith(QLatin1Char(' '));
}

void Converter::flushInlineCode()
{
    if (m_inlineCode.isEmpty())
        return;
    // Two code spans side by side would read as one "``" delimiter.
    if (needsSpaceBefore() && (m_inlineSpaceBefore || m_out.endsWith(QLatin1Char('`'))))
        m_out += QLatin1Char(' ');
    if (m_inlineCode.contains(QLatin1Char('`')))
        m_out += QLatin1String("`` ") + m_inlineCode + QLatin1String(" ``");
    else
        m_out += QLatin1Char('`') + m_inlineCode + QLatin1Char('`');
    m_inlineCode.clear();
    m_inlineSpaceBefore = false;
    m_pendingMarker = false;
}

void Converter::handleTag(const Tag& tag)
{
    const QString& name = tag.name;
    const bool open = !tag.closing;

    if (name == QLatin1String("code")) {
        if (open) {
            if (m_blockDepth > 0) {
                m_codeIsBlock.push_back(true);
                ++m_blockDepth;
            } else if (tag.text.contains(QLatin1String("whitespace-pre"))
                       || tag.text.contains(QLatin1String("language-"))) {
                flushInlineCode();
                openFence();
                m_codeIsBlock.push_back(true);
                ++m_blockDepth;
            } else {
                m_codeIsBlock.push_back(false);
                ++m_inlineDepth;
            }
        } else {
            bool block = m_blockDepth > 0;
            if (!m_codeIsBlock.empty()) {
                block = m_codeIsBlock.back();
                m_codeIsBlock.pop_back();
            }
            if (block) {
                if (m_blockDepth > 0 && --m_blockDepth == 0)
                    closeFence();
            } else if (m_inlineDepth > 0 && --m_inlineDepth == 0) {
                flushInlineCode();
            }
        }
        return;
    }
    if (name == QLatin1String("span")) {
        if (open) {
            const bool code = m_blockDepth == 0 && tag.text.contains(QLatin1String("inlinemarkdown"));
            m_spanIsCode.push_back(code);
            if (code)
                ++m_inlineDepth;
        } else if (!m_spanIsCode.empty()) {
            const bool code = m_spanIsCode.back();
            m_spanIsCode.pop_back();
            if (code && m_inlineDepth > 0 && --m_inlineDepth == 0)
                flushInlineCode();
        }
        return;
    }

    if (separatesText(name))
        m_pendingSpace = true;

    if (name == QLatin1String("pre")) {
        if (open) {
            if (m_blockDepth == 0) {
                flushInlineCode();
                openFence();
            }
            ++m_blockDepth;
        } else if (m_blockDepth > 0 && --m_blockDepth == 0) {
            closeFence();
        }
        return;
    }
    if (m_blockDepth > 0) {
        // Inside a code block only a line break means something.
        if (name == QLatin1String("br")) {
            m_out += QLatin1Char('\n');
            m_fenceJustOpened = false;
        }
        return;
    }

    if (name == QLatin1String("p") || name == QLatin1String("div")) {
        if (m_lists.empty()) {
            flushInlineCode();
            paragraphBreak();
        }
    } else if (name == QLatin1String("br")) {
        flushInlineCode();
        newlineIfNeeded();
    } else if (name == QLatin1String("ul") || name == QLatin1String("ol")) {
        flushInlineCode();
        if (open) {
            newlineIfNeeded();
            m_lists.push_back({name == QLatin1String("ol") ? ListKind::Ordered : ListKind::Unordered, 1});
        } else if (m_lists.empty()) {
            paragraphBreak();
        } else {
            m_lists.pop_back();
            if (m_lists.empty())
                paragraphBreak();
        }
    } else if (name == QLatin1String("li")) {
        if (open && m_lists.empty())
            return; // an item outside a list gets no marker
        flushInlineCode();
        newlineIfNeeded();
        if (open) {
            ListContext& list = m_lists.back();
            m_out += QString(2 * (static_cast<int>(m_lists.size()) - 1), QLatin1Char(' '));
            if (list.kind == ListKind::Ordered)
                m_out += QString::number(list.counter++) + QLatin1Char('.');
            else
                m_out += QLatin1Char('-');
            m_out += QLatin1Char(' ');
            m_pendingMarker = true;
        }
    }
}

void Converter::handleText(const QString& raw)
{
    QString text = decodeEntities(raw);
    if (text.isEmpty())
        return;

    if (m_blockDepth > 0) {
        // HTML drops one line break right after the opening of a pre element.
        if (m_fenceJustOpened && text.startsWith(QLatin1Char('\n')))
            text.remove(0, 1);
        m_fenceJustOpened = false;
        m_out += text;
        m_pendingMarker = false;
        return;
    }

    const bool leadingSpace = isSpace(text.front());
    const bool trailingSpace = isSpace(text.back());
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    text.replace(whitespace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty()) {
        m_pendingSpace = true;
        return;
    }
    const bool spaceBefore = m_pendingSpace || leadingSpace;

    if (m_inlineDepth > 0) {
        if (m_inlineCode.isEmpty())
            m_inlineSpaceBefore = spaceBefore;
        else if (spaceBefore)
            m_inlineCode += QLatin1Char(' ');
        m_inlineCode += text;
    } else {
        if (spaceBefore && needsSpaceBefore())
            m_out += QLatin1Char(' ');
        m_out += text;
        m_pendingMarker = false;
    }
    m_pendingSpace = trailingSpace;
}

} // namespace

QString decodeEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression reference(QStringLiteral("&(?:(nbsp|lt|gt|quot|amp)|#(\\d+));"));
    QString result;
    result.reserve(text.size());
    qsizetype last = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString named = match.captured(1);
        if (named == QLatin1String("nbsp"))
            result += QLatin1Char(' ');
        else if (named == QLatin1String("lt"))
            result += QLatin1Char('<');
        else if (named == QLatin1String("gt"))
            result += QLatin1Char('>');
        else if (named == QLatin1String("quot"))
            result += QLatin1Char('"');
        else if (named == QLatin1String("amp"))
            result += QLatin1Char('&');
        else {
            const QString digits = match.captured(2);
            bool ok = false;
            const qulonglong code = digits.size() <= 10 ? digits.toULongLong(&ok) : 0;
            const bool valid = ok && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
            if (!valid)
                result += match.captured();
            else if (code == 160)
                result += QLatin1Char(' ');
            else if (code != 0) {
                const char32_t scalar = static_cast<char32_t>(code);
                result += QString::fromUcs4(&scalar, 1);
            }
        }
    }
    result += QStringView(text).mid(last);
    return result;
}

std::optional<QString> markdown(const QString& html)
{
    Converter converter;
    const QString result = converter.run(html);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace qrv::ClipboardHTMLMarkdownConverter
