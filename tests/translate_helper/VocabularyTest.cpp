// SPDX-License-Identifier: MIT
// A model's token list: ids both ways, the first id of a repeated token, the
// JSON list as converters write it (escapes, characters beyond the basic
// plane) and as damaged files hold it, each refused with its reason.
#include "translate_helper/engine/Vocabulary.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using qrv::mt::Vocabulary;

namespace {

std::string writeFile(const std::string& name, const std::string& content)
{
    const std::string path = qrv::test::testTempDir().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(Vocabulary, FindsEveryTokenByIdAndEveryIdByToken)
{
    std::vector<std::string> tokens{"</s>", "<unk>", "", "\xE2\x96\x81the"};
    for (int i = 0; i < 3000; ++i)
        tokens.push_back("w" + std::to_string(i));
    const Vocabulary vocabulary(tokens);
    ASSERT_EQ(vocabulary.size(), tokens.size());
    for (std::size_t id = 0; id < tokens.size(); ++id) {
        ASSERT_EQ(vocabulary.token(id), tokens[id]);
        ASSERT_EQ(vocabulary.idOf(tokens[id], 99999), id) << tokens[id];
        ASSERT_TRUE(vocabulary.contains(tokens[id]));
    }
    EXPECT_EQ(vocabulary.idOf("w3000", 7), 7u);
    EXPECT_FALSE(vocabulary.contains("the"));
    EXPECT_THROW((void)vocabulary.token(tokens.size()), std::out_of_range);
}

TEST(Vocabulary, ARepeatedTokenKeepsItsFirstId)
{
    const Vocabulary vocabulary(std::vector<std::string>{"a", "b", "a", "c", "b"});
    EXPECT_EQ(vocabulary.size(), 5u);
    EXPECT_EQ(vocabulary.idOf("a", 9), 0u);
    EXPECT_EQ(vocabulary.idOf("b", 9), 1u);
    EXPECT_EQ(vocabulary.idOf("c", 9), 3u);
    EXPECT_EQ(vocabulary.token(2), "a");
}

TEST(Vocabulary, AnEmptyListHasNoTokens)
{
    const Vocabulary vocabulary = Vocabulary::fromJsonFile(writeFile("empty.json", " [ ] \n"));
    EXPECT_EQ(vocabulary.size(), 0u);
    EXPECT_FALSE(vocabulary.contains(""));
}

TEST(Vocabulary, ReadsAJsonListWithEscapesAndCharactersBeyondTheBasicPlane)
{
    const std::string json = "[\"</s>\", \"a\\\"b\", \"back\\\\slash\", \"\\u00e9t\\u00E9\", \"\\ud83d\\ude00\","
                             " \"\xF0\x9F\x98\x80\", \"tab\\there\", \"\\u2581x\"]";
    const Vocabulary vocabulary = Vocabulary::fromJsonFile(writeFile("escapes.json", json));
    const std::vector<std::string> expected{
        "</s>",      "a\"b",         "back\\slash", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80",
        "tab\there", "\xE2\x96\x81x"};
    ASSERT_EQ(vocabulary.size(), expected.size());
    for (std::size_t id = 0; id < expected.size(); ++id)
        EXPECT_EQ(vocabulary.token(id), expected[id]) << id;
    EXPECT_EQ(vocabulary.idOf("\xF0\x9F\x98\x80", 99), 4u) << "the escaped and the plain form are one token";
}

TEST(Vocabulary, ReadsAPlainJsonListWithAnySpacing)
{
    const std::string json = "\t[\r\n\"</s>\" ,\"\xE2\x96\x81w2\",\n  \"\", \"a b\x7F\",\"\xF4\x8F\xBF\xBF\"\n]\n";
    const Vocabulary vocabulary = Vocabulary::fromJsonFile(writeFile("plain.json", json));
    const std::vector<std::string> expected{"</s>", "\xE2\x96\x81w2", "", "a b\x7F", "\xF4\x8F\xBF\xBF"};
    ASSERT_EQ(vocabulary.size(), expected.size());
    for (std::size_t id = 0; id < expected.size(); ++id)
        EXPECT_EQ(vocabulary.token(id), expected[id]) << id;
}

TEST(Vocabulary, ReadsATextFileWithOneTokenALine)
{
    const Vocabulary vocabulary = Vocabulary::fromTextFile(writeFile("tokens.txt", "</s>\r\n<unk>\n\na b\n"));
    ASSERT_EQ(vocabulary.size(), 4u);
    EXPECT_EQ(vocabulary.token(1), "<unk>");
    EXPECT_EQ(vocabulary.token(2), "");
    EXPECT_EQ(vocabulary.idOf("a b", 9), 3u);
}

struct RefusedJson {
    const char* name;
    const char* json;
    const char* messagePart;
};

class RefusedVocabulary : public ::testing::TestWithParam<RefusedJson> {};

TEST_P(RefusedVocabulary, IsRefusedWithItsReason)
{
    const RefusedJson row = GetParam();
    const std::string path = writeFile(std::string(row.name) + ".json", row.json);
    try {
        (void)Vocabulary::fromJsonFile(path);
        FAIL() << "loaded " << row.json;
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(row.messagePart), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vocabulary, RefusedVocabulary,
    ::testing::Values(RefusedJson{"an_object", R"({"a": 1})", "is not a JSON list"},
                      RefusedJson{"a_string", R"("a")", "is not a JSON list"},
                      RefusedJson{"a_number", "12", "is not a JSON list"},
                      RefusedJson{"a_number_entry", R"(["a", 1])", "entry that is not a string"},
                      RefusedJson{"a_null_entry", R"(["a", null])", "entry that is not a string"},
                      RefusedJson{"a_nested_list", R"(["a", ["b"]])", "entry that is not a string"},
                      RefusedJson{"an_object_entry", R"(["a", {"b": "c"}])", "entry that is not a string"},
                      RefusedJson{"a_trailing_comma", R"(["a",])", "is not valid JSON"},
                      RefusedJson{"an_unclosed_list", R"(["a", "b")", "is not valid JSON"},
                      RefusedJson{"text_after_the_list", R"(["a"] ["b"])", "is not valid JSON"},
                      RefusedJson{"an_unclosed_string", R"(["a)", "is not valid JSON"},
                      RefusedJson{"a_raw_line_feed_in_a_string", "[\"a\nb\"]", "is not valid JSON"},
                      RefusedJson{"bytes_that_are_not_utf8", "[\"a\xFF\"]", "is not valid JSON"},
                      RefusedJson{"an_overlong_utf8_form", "[\"a\xC0\xAF\"]", "is not valid JSON"},
                      RefusedJson{"a_utf8_surrogate", "[\"a\xED\xA0\x80\"]", "is not valid JSON"},
                      RefusedJson{"a_code_point_past_the_last", "[\"\xF4\x90\x80\x80\"]", "is not valid JSON"},
                      RefusedJson{"a_cut_off_utf8_sequence", "[\"\xE2\x96\"]", "is not valid JSON"},
                      RefusedJson{"two_lists", "[\"a\"],[\"b\"]", "is not valid JSON"},
                      RefusedJson{"a_missing_comma", "[\"a\" \"b\"]", "is not valid JSON"},
                      RefusedJson{"an_empty_file", "", "is not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
