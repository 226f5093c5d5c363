// SPDX-License-Identifier: MIT
// The HTML and RTF that a dictated text becomes on the clipboard.
#include "processing/MarkdownClipboardWriter.h"

#include <gtest/gtest.h>

namespace {

using namespace qrv;

struct FragmentCase {
    const char* name;
    const char* markdown;
    const char* html;
};

class HtmlFragment : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(HtmlFragment, RendersAsExpected)
{
    const FragmentCase& c = GetParam();
    EXPECT_EQ(MarkdownClipboardWriter::htmlFragment(QString::fromUtf8(c.markdown)).toStdString(), std::string(c.html));
}

const FragmentCase kFragments[] = {
    {"a_heading_mark_is_plain_text", "# Title", "<p># Title</p>"},
    {"consecutive_lines_share_a_paragraph", "a\nb", "<p>a<br>b</p>"},
    {"a_blank_line_starts_a_new_paragraph", "a\n\nb", "<p>a</p>\n<p>b</p>"},
    {"crlf_and_cr_are_line_breaks", "a\r\nb\rc", "<p>a<br>b<br>c</p>"},
    {"backticks_make_code_spans", "use `ls -la` now", "<p>use <code>ls -la</code> now</p>"},
    {"an_unmatched_backtick_makes_the_rest_code", "a `b", "<p>a <code>b</code></p>"},
    {"special_characters_are_escaped_but_not_apostrophes", "a & b < c > \"d\" it's",
     "<p>a &amp; b &lt; c &gt; &quot;d&quot; it's</p>"},
    {"code_span_content_is_escaped", "`<b>`", "<p><code>&lt;b&gt;</code></p>"},
    {"a_nested_list_sits_inside_its_parent_item", "- a\n  - b\n- c",
     "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>"},
    {"a_change_of_kind_opens_a_new_list_in_the_same_block", "- a\n1. b", "<ul><li>a</li></ul><ol><li>b</li></ol>"},
    {"an_ordered_item_with_parenthesis_starts_at_one", "3) third", "<ol><li>third</li></ol>"},
    {"a_tab_indents_two_levels", "- a\n\t- b", "<ul><li>a<ul><li>b</li></ul></li></ul>"},
    {"other_bullets_are_list_markers", "\xe2\x80\xa2 dot\n\xe2\x97\xa6 ring", "<ul><li>dot</li><li>ring</li></ul>"},
    {"not_list_lines_are_paragraph_text", "-item\n**bold**\n1.5 litres\n- ",
     "<p>-item<br>**bold**<br>1.5 litres<br>- </p>"},
    {"a_quote_keeps_its_empty_line", "> quoted\n>", "<blockquote>quoted<br></blockquote>"},
    {"an_indented_quote_mark_is_paragraph_text", "  > x", "<p>  &gt; x</p>"},
    {"a_paragraph_then_a_list_then_a_quote_are_three_blocks", "text\n- item\n> q",
     "<p>text</p>\n<ul><li>item</li></ul>\n<blockquote>q</blockquote>"},
    {"a_fenced_block_keeps_indentation_and_drops_the_language", "```text\n  let a = 1\n```",
     "<pre><code>  let a = 1</code></pre>"},
    {"backticks_inside_a_fence_stay", "```\na `b` <c>\n```", "<pre><code>a `b` &lt;c&gt;</code></pre>"},
    {"an_empty_fence_pair_emits_nothing", "```\n```", ""},
    {"an_unclosed_fence_runs_to_the_end", "before\n```\nx\ny", "<p>before</p>\n<pre><code>x\ny</code></pre>"},
    {"cyrillic_text_passes_unchanged", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
     "<p>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</p>"},
};

INSTANTIATE_TEST_SUITE_P(Markdown, HtmlFragment, ::testing::ValuesIn(kFragments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlDocument, WrapsTheFragmentInTheFixedHeadWithoutExtraLineFeeds)
{
    const QString doc = MarkdownClipboardWriter::htmlDocument(QStringLiteral("hi"));
    EXPECT_TRUE(doc.startsWith(QLatin1String("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n")));
    EXPECT_TRUE(doc.endsWith(QLatin1String("</style>\n</head>\n<body><p>hi</p></body>\n</html>")));
    EXPECT_EQ(doc.count(QLatin1Char('\n')), 16);
}

TEST(RichText, CodeSpansGetTheMonospacedFontOnATintedBackgroundAndBackticksDisappear)
{
    const QByteArray rtf = MarkdownClipboardWriter::richText(QStringLiteral("run `make` now"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.endsWith("}"));
    EXPECT_TRUE(rtf.contains("\\fs26")) << "13 pt";
    EXPECT_TRUE(rtf.contains("run {\\f1\\fs26\\chshdng0\\chcbpat2\\cb2 make} now")) << rtf.constData();
    EXPECT_FALSE(rtf.contains('`'));
    EXPECT_TRUE(rtf.contains("\\red235\\green235\\blue235"));
}

TEST(RichText, EscapesBracesAndBackslashesAndWritesNonAsciiAsSignedUnicodeUnits)
{
    // "Пр" then a snowman-free BMP char (U+FFFD, negative as int16) then an
    // emoji outside the BMP as its surrogate pair.
    const QString text = QString::fromUtf8("a\\b{c}d \xd0\x9f\xd1\x80 \xef\xbf\xbd \xf0\x9f\x98\x80");
    const QByteArray rtf = MarkdownClipboardWriter::richText(text);
    EXPECT_TRUE(rtf.contains("a\\\\b\\{c\\}d \\u1055?\\u1088? \\u-3? \\u-10179?\\u-8704?")) << rtf.constData();
}

TEST(RichText, KeepsMarkdownCharactersAndWritesLinesAsParagraphs)
{
    const QByteArray rtf = MarkdownClipboardWriter::richText(QStringLiteral("- item\r\n> q\tx\x01"));
    EXPECT_TRUE(rtf.contains("- item\\par\n> q\\tab x}")) << rtf.constData();
}

TEST(ListItems, LevelsKindsAndTextFollowTheIndentation)
{
    struct Row {
        const char* line;
        bool isItem;
        MarkdownListKind kind;
        int level;
        const char* text;
    };
    const Row rows[] = {
        {"- a", true, MarkdownListKind::Unordered, 0, "a"},
        {"  * b  ", true, MarkdownListKind::Unordered, 1, "b"},
        {"    + c", true, MarkdownListKind::Unordered, 2, "c"},
        {"   - d", true, MarkdownListKind::Unordered, 1, "d"},
        {"12. twelve", true, MarkdownListKind::Ordered, 0, "twelve"},
        {"\xd9\xa3) arabic three", true, MarkdownListKind::Ordered, 0, "arabic three"},
        {"1.", false, MarkdownListKind::Ordered, 0, ""},
        {"a. b", false, MarkdownListKind::Ordered, 0, ""},
        {". b", false, MarkdownListKind::Ordered, 0, ""},
        {"-   ", false, MarkdownListKind::Unordered, 0, ""},
    };
    for (const Row& row : rows) {
        const auto item = MarkdownClipboardWriter::parseListItem(QString::fromUtf8(row.line));
        ASSERT_EQ(item.has_value(), row.isItem) << row.line;
        if (!item)
            continue;
        EXPECT_EQ(item->kind, row.kind) << row.line;
        EXPECT_EQ(item->level, row.level) << row.line;
        EXPECT_EQ(item->text, QString::fromUtf8(row.text)) << row.line;
    }
}

} // namespace

#include "platform/SystemClipboard.h"

namespace {

TEST(ClipboardWrite, WithoutADisplayTheWriteIsReportedAsFailedNotAsCopied)
{
    // This program has no GUI application, so there is no clipboard to own.
    qrv::SystemClipboard clipboard;
    EXPECT_EQ(qrv::MarkdownClipboardWriter::write(QStringLiteral("text"), qrv::MarkdownFormattingMode::markdownRich,
                                                  clipboard),
              qrv::MarkdownClipboardWriter::WriteResult::Failed);
    EXPECT_EQ(clipboard.mimeData(), nullptr);
}

} // namespace
