// SPDX-License-Identifier: MIT
#include "processing/MarkdownClipboardWriter.h"

#include "platform/Clipboard.h"

#include <QMimeData>
#include <QStringList>

#include <utility>
#include <vector>

namespace qrv::MarkdownClipboardWriter {

namespace {

// The head of the HTML document; "<body>" ends it without a line feed.
const char* const kHtmlHead =
    "<!doctype html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<style>\n"
    "body { font-family: system-ui, sans-serif; font-size: 13px; }\n"
    "p { margin: 0 0 0.8em 0; }\n"
    "ul, ol { margin: 0 0 0.8em 1.4em; padding: 0; }\n"
    "li { margin: 0.15em 0; }\n"
    "blockquote { margin: 0 0 0.8em 0; padding-left: 0.8em; border-left: 3px solid #d0d0d0; color: #555; }\n"
    "pre { margin: 0 0 0.8em 0; padding: 0.65em; border-radius: 6px; background: rgba(127,127,127,0.12); white-space: pre-wrap; }\n"
    "code { font-family: ui-monospace, monospace; background: rgba(127,127,127,0.12); border-radius: 3px; padding: 0.05em 0.25em; }\n"
    "pre code { background: transparent; padding: 0; border-radius: 0; }\n"
    "</style>\n"
    "</head>\n"
    "<body>";

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString escapeHtml(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    result.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return result;
}

// Backtick pairs become code spans; an unmatched backtick makes the rest of
// the line code. Nothing else is interpreted.
QString inlineHtml(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('`'));
    QString result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 1)
            result += QLatin1String("<code>") + escapeHtml(pieces[i]) + QLatin1String("</code>");
        else
            result += escapeHtml(pieces[i]);
    }
    return result;
}

// Renders the items from `index` on as one list of `kind` at `level`, nesting
// deeper items inside the item before them. Returns the index of the first
// item it did not take.
std::pair<QString, size_t> renderList(const std::vector<MarkdownListItem>& items, size_t index, int level,
                                      MarkdownListKind kind)
{
    const bool ordered = kind == MarkdownListKind::Ordered;
    QString html = QLatin1String(ordered ? "<ol>" : "<ul>");
    while (index < items.size()) {
        const MarkdownListItem& item = items[index];
        if (item.level < level || item.kind != kind)
            break;
        html += QLatin1String("<li>") + inlineHtml(item.text);
        ++index;
        while (index < items.size() && items[index].level > level) {
            auto [nested, next] = renderList(items, index, items[index].level, items[index].kind);
            html += nested;
            index = next;
        }
        html += QLatin1String("</li>");
    }
    html += QLatin1String(ordered ? "</ol>" : "</ul>");
    return {html, index};
}

class HtmlBuilder {
public:
    QString run(const QString& markdown);

private:
    void flushParagraph();
    void flushQuote();
    void flushList();
    void flushCode();
    void flushText()
    {
        flushParagraph();
        flushQuote();
        flushList();
    }

    QStringList m_blocks;
    QStringList m_paragraph;
    QStringList m_quote;
    std::vector<MarkdownListItem> m_list;
    QStringList m_code;
    bool m_inCode = false;
};

QString HtmlBuilder::run(const QString& markdown)
{
    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (trimmed.startsWith(QLatin1String("```"))) {
            flushText();
            if (m_inCode) {
                flushCode();
                m_inCode = false;
            } else {
                m_inCode = true;
                m_code.clear();
            }
        } else if (m_inCode) {
            m_code.append(line);
        } else if (trimmed.isEmpty()) {
            flushText();
        } else if (line.startsWith(QLatin1Char('>'))) {
            flushParagraph();
            flushList();
            m_quote.append(trimSpacesAndTabs(QStringView(line).mid(1)));
        } else if (auto item = parseListItem(line)) {
            flushParagraph();
            flushQuote();
            m_list.push_back(*item);
        } else {
            flushQuote();
            flushList();
            m_paragraph.append(line);
        }
    }
    flushText();
    if (m_inCode)
        flushCode(); // an unclosed fence runs to the end of the text
    return m_blocks.join(QLatin1Char('\n'));
}

void HtmlBuilder::flushParagraph()
{
    if (m_paragraph.isEmpty())
        return;
    QStringList parts;
    for (const QString& line : std::as_const(m_paragraph))
        parts.append(inlineHtml(line));
    m_blocks.append(QLatin1String("<p>") + parts.join(QLatin1String("<br>")) + QLatin1String("</p>"));
    m_paragraph.clear();
}

void HtmlBuilder::flushQuote()
{
    if (m_quote.isEmpty())
        return;
    QStringList parts;
    for (const QString& line : std::as_const(m_quote))
        parts.append(inlineHtml(line));
    m_blocks.append(QLatin1String("<blockquote>") + parts.join(QLatin1String("<br>")) + QLatin1String("</blockquote>"));
    m_quote.clear();
}

void HtmlBuilder::flushList()
{
    if (m_list.empty())
        return;
    QString html;
    size_t index = 0;
    while (index < m_list.size()) {
        auto [part, next] = renderList(m_list, index, m_list[index].level, m_list[index].kind);
        html += part;
        index = next;
    }
    m_blocks.append(html);
    m_list.clear();
}

void HtmlBuilder::flushCode()
{
    if (!m_code.isEmpty()) {
        m_blocks.append(QLatin1String("<pre><code>") + escapeHtml(m_code.join(QLatin1Char('\n')))
                        + QLatin1String("</code></pre>"));
    }
    m_code.clear();
}

// RTF text: \ { } escaped, line feeds as paragraph breaks, tabs as \tab,
// other control characters dropped, everything beyond ASCII as \uN? with
// signed 16-bit UTF-16 units (a character outside the BMP as its surrogate
// pair), "?" being the fallback that readers without Unicode show.
void appendRtfText(QByteArray& out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == u'\n') {
            out += "\\par\n";
        } else if (unit == u'\t') {
            out += "\\tab ";
        } else if (unit < 0x20) {
            continue;
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            out += "\\u";
            out += QByteArray::number(static_cast<int>(static_cast<int16_t>(unit)));
            out += '?';
        }
    }
}

} // namespace

std::optional<MarkdownListItem> parseListItem(const QString& line)
{
    int width = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            width += 1;
        else if (c == QLatin1Char('\t'))
            width += 4;
        else
            break;
    }
    const QString trimmed = trimSpacesAndTabs(line);
    if (trimmed.isEmpty())
        return std::nullopt;

    MarkdownListItem item;
    item.level = width / 2;
    static const QString bullets = QStringLiteral("-*+\u2022\u25E6\u25AA");
    if (trimmed.size() >= 2 && bullets.contains(trimmed[0]) && trimmed[1].isSpace()) {
        item.kind = MarkdownListKind::Unordered;
        item.text = trimSpacesAndTabs(QStringView(trimmed).mid(1));
        if (!item.text.isEmpty())
            return item;
        return std::nullopt;
    }

    qsizetype delimiter = -1;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == QLatin1Char('.') || trimmed[i] == QLatin1Char(')')) {
            delimiter = i;
            break;
        }
    }
    if (delimiter < 1 || delimiter + 1 >= trimmed.size() || !trimmed[delimiter + 1].isSpace())
        return std::nullopt;
    for (qsizetype i = 0; i < delimiter; ++i) {
        if (!trimmed[i].isNumber())
            return std::nullopt;
    }
    item.kind = MarkdownListKind::Ordered;
    item.text = trimSpacesAndTabs(QStringView(trimmed).mid(delimiter + 1));
    if (item.text.isEmpty())
        return std::nullopt;
    return item;
}

WriteResult write(const QString& text, MarkdownFormattingMode mode, Clipboard& clipboard)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    if (mode == MarkdownFormattingMode::markdownRich) {
        data->setData(QStringLiteral("text/html"), htmlDocument(text).toUtf8());
        data->setData(QStringLiteral("text/rtf"), richText(text));
    }
    return clipboard.setMimeData(std::move(data)) ? WriteResult::Written : WriteResult::Failed;
}

QString htmlFragment(const QString& markdown)
{
    HtmlBuilder builder;
    return builder.run(markdown);
}

QString htmlDocument(const QString& markdown)
{
    return QString::fromUtf8(kHtmlHead) + htmlFragment(markdown) + QLatin1String("</body>\n</html>");
}

QByteArray richText(const QString& markdown)
{
    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    // 13 pt is 26 half-points. The code background is the text colour at 8 %
    // over white. "Sans" and "Monospace" are the fontconfig aliases of the
    // desktop's own fonts, which RTF readers here resolve.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                     "{\\fonttbl{\\f0\\fswiss\\fcharset0 Sans;}{\\f1\\fmodern\\fcharset0 Monospace;}}\n"
                     "{\\colortbl;\\red0\\green0\\blue0;\\red235\\green235\\blue235;}\n"
                     "\\pard\\plain\\f0\\fs26\\cf1 ";
    const QStringList pieces = text.split(QLatin1Char('`'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (pieces[i].isEmpty())
            continue;
        if (i % 2 == 1) {
            out += "{\\f1\\fs26\\chshdng0\\chcbpat2\\cb2 ";
            appendRtfText(out, pieces[i]);
            out += '}';
        } else {
            appendRtfText(out, pieces[i]);
        }
    }
    out += "}";
    return out;
}

} // namespace qrv::MarkdownClipboardWriter
