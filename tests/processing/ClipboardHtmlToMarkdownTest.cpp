// SPDX-License-Identifier: MIT
// Clipboard HTML from other applications turned into markdown.
#include "processing/ClipboardHTMLMarkdownConverter.h"
#include "support/TestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace qrv;

struct ConversionCase {
    const char* name;
    const char* html;
    const char* markdown; // nullptr: the converter returns nothing
};

class HtmlToMarkdown : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(HtmlToMarkdown, ConvertsAsExpected)
{
    const ConversionCase& c = GetParam();
    const auto result = ClipboardHTMLMarkdownConverter::markdown(QString::fromUtf8(c.html));
    if (!c.markdown) {
        EXPECT_FALSE(result.has_value()) << result.value_or(QString()).toStdString();
        return;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toStdString(), std::string(c.markdown));
}

const ConversionCase kCases[] = {
    {"paragraphs_are_separated_by_a_blank_line", "<p>Hello</p><p>World</p>", "Hello\n\nWorld"},
    {"a_break_is_one_line_feed", "Line<br>next", "Line\nnext"},
    {"a_second_break_adds_nothing", "a<br><br/>b", "a\nb"},
    {"nested_lists_are_indented_and_numbered", "<ul><li>one</li><li>two<ol><li>x</li><li>y</li></ol></li></ul>",
     "- one\n- two\n  1. x\n  2. y"},
    {"punctuation_after_inline_code_takes_no_space", "<p>Run <code>make</code>.</p>", "Run `make`."},
    {"no_space_is_invented_between_an_inline_tag_and_punctuation", "<b>Hi</b>, there", "Hi, there"},
    {"no_space_is_invented_inside_a_word", "un<b>believ</b>able", "unbelievable"},
    {"source_whitespace_between_runs_is_kept_as_one_space", "<b>Hi</b>\n  <i>there</i>", "Hi there"},
    {"table_cells_do_not_run_together", "<table><tr><td>a</td><td>b</td></tr></table>", "a b"},
    {"pre_keeps_its_whitespace", "<pre>  a\n    b</pre>", "```text\n  a\n    b\n```"},
    {"pre_with_code_gives_one_fence", "<pre><code class=\"language-py\">x = 1\n</code></pre><p>after</p>",
     "```text\nx = 1\n```\n\nafter"},
    {"the_line_feed_after_pre_is_not_content", "<pre>\nline</pre>", "```text\nline\n```"},
    {"a_code_element_with_a_language_class_opens_a_fence", "<code class=\"language-js\">a()</code>",
     "```text\na()\n```"},
    {"a_stray_closing_pre_writes_no_fence", "text</pre>", "text"},
    {"an_unclosed_pre_is_closed_at_the_end", "<pre>open", "```text\nopen\n```"},
    {"an_inline_markdown_span_is_code", "<span class='inlineMarkdown'>cfg.json</span>", "`cfg.json`"},
    {"highlighted_inline_code_stays_one_span", "see <code><span>a</span>.<span>b</span>()</code> now",
     "see `a.b()` now"},
    {"a_plain_span_inside_an_inline_markdown_span_does_not_end_it",
     "<span class=\"inlineMarkdown\">a<span>b</span> c</span>", "`ab c`"},
    {"inline_code_with_a_backtick_uses_a_double_delimiter", "<code>a`b</code>", "`` a`b ``"},
    {"each_reference_is_decoded_once", "&amp;lt;b&amp;gt; &amp;#65;", "&lt;b&gt; &#65;"},
    {"decimal_references_decode_to_characters", "&#1055;&#1088;&#1080;", "\xd0\x9f\xd1\x80\xd0\xb8"},
    {"hexadecimal_references_stay", "&#x41;", "&#x41;"},
    {"a_nul_reference_is_dropped", "a&#0;b", "ab"},
    {"a_reference_to_no_character_stays_and_later_ones_decode", "&#55296; &#65; &#99999999999;",
     "&#55296; A &#99999999999;"},
    {"non_breaking_spaces_are_spaces", "a&nbsp;b&#160;c", "a b c"},
    {"only_tags_give_nothing", "<div><span></span></div>", nullptr},
    {"only_whitespace_gives_nothing", " \n\t ", nullptr},
    {"an_orphan_list_item_has_no_marker", "<li>orphan</li>", "orphan"},
    {"orphan_list_items_end_their_lines", "<li>a</li><li>b</li>", "a\nb"},
    {"style_script_head_and_comments_are_dropped",
     "<head><title>T</title></head><style>p{}</style><script>x<y</script><!-- c > d -->text", "text"},
    {"an_unclosed_comment_hides_the_rest", "shown<!-- hidden", "shown"},
    {"a_lone_less_than_sign_is_lost", "a <", "a"},
    {"three_or_more_line_feeds_collapse", "<pre>a\n\n\n\nb</pre>", "```text\na\n\nb\n```"},
};

INSTANTIATE_TEST_SUITE_P(Clipboard, HtmlToMarkdown, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

QString fixture(const char* name)
{
    QFile file(qrv::test::sourceDir() + QStringLiteral("/tests/processing/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

TEST(ClipboardFixtures, ABrowserSelectionKeepsHeadingsListsInlineAndBlockCode)
{
    const auto result = ClipboardHTMLMarkdownConverter::markdown(fixture("clipboard-browser-page.html"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toStdString(), "Deploy checklist\n\n"
                                     "Run `make release`, then tag the build.\n\n"
                                     "- Update the notes for v2\n"
                                     "- Check the staging logs\n\n"
                                     "```text\n"
                                     "git tag -a v2 -m \"v2\"\n"
                                     "  git push --tags\n"
                                     "```\n\n"
                                     "Ping me & the team <ops> if it fails.");
}

TEST(ClipboardFixtures, AnOfficeDocumentDropsItsHeadStylesScriptsAndConditionalComments)
{
    const auto result = ClipboardHTMLMarkdownConverter::markdown(fixture("clipboard-office-document.html"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(
        result->toStdString(),
        "\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82 \xd0\xb7\xd0\xb0 "
        "\xd0\xbd\xd0\xb5\xd0\xb4\xd0\xb5\xd0\xbb\xd1\x8e\n\n"
        "1. \xd0\x9f\xd0\xb5\xd1\x80\xd0\xb2\xd1\x8b\xd0\xb9 \xd0\xbf\xd1\x83\xd0\xbd\xd0\xba\xd1\x82\n"
        "2. \xd0\x92\xd1\x82\xd0\xbe\xd1\x80\xd0\xbe\xd0\xb9, \xd0\xb2\xd0\xb0\xd0\xb6\xd0\xbd\xd1\x8b\xd0\xb9\n\n"
        "cell one cell two\n\n"
        "\xd0\x98\xd1\x82\xd0\xbe\xd0\xb3: config.json \xd0\xb3\xd0\xbe\xd1\x82\xd0\xbe\xd0\xb2.");
}

} // namespace
