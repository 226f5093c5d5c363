// SPDX-License-Identifier: MIT
// The sentence pipeline: its cutting rules as tables, and whole texts
// translated with real tokenizers and a model whose translation is known.
#include "MapModel.h"

#include "support/TestUtil.h"
#include "translate_helper/TranslationPipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qrv::translate;

namespace {

using Lines = std::vector<std::string>;

struct SplitRow {
    const char* name;
    std::string text;
    Lines parts;
};

class LineSplitting : public ::testing::TestWithParam<SplitRow> {};

TEST_P(LineSplitting, CutsAtLineFeeds)
{
    EXPECT_EQ(splitLines(GetParam().text), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, LineSplitting,
                         ::testing::Values(SplitRow{"one_line", "a", {"a"}},
                                           SplitRow{"a_final_line_feed_ends_the_line", "a\n", {"a"}},
                                           SplitRow{"two_line_feeds_leave_an_empty_line", "a\n\nb", {"a", "", "b"}},
                                           SplitRow{"an_empty_line_before_the_final_feed", "a\n\n", {"a", ""}},
                                           SplitRow{"a_leading_line_feed", "\na", {"", "a"}},
                                           SplitRow{"carriage_returns_stay", "a\r\nb\r\n", {"a\r", "b\r"}}),
                         [](const auto& info) { return std::string(info.param.name); });

class SentenceSplitting : public ::testing::TestWithParam<SplitRow> {};

TEST_P(SentenceSplitting, EndsSentencesAtMarksBeforeWhitespace)
{
    EXPECT_EQ(splitSentences(GetParam().text), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, SentenceSplitting,
    ::testing::Values(
        SplitRow{"a_full_stop_and_a_question_mark", "Кот спит. Где дом?", {"Кот спит.", "Где дом?"}},
        SplitRow{"a_decimal_number_stays_whole", "Число 3.5 тут.", {"Число 3.5 тут."}},
        SplitRow{"runs_of_marks_end_at_their_last_mark", "Да... Нет?! Хорошо.", {"Да...", "Нет?!", "Хорошо."}},
        SplitRow{"tabs_and_spaces_between_sentences_are_dropped", "Раз.\t  Два.", {"Раз.", "Два."}},
        SplitRow{"leading_whitespace_stays_with_the_first_sentence", "  Раз. Два", {"  Раз.", "Два"}},
        SplitRow{"trailing_whitespace_stays_without_a_mark", "Раз. Два  ", {"Раз.", "Два  "}},
        SplitRow{"a_carriage_return_after_a_mark_is_dropped", "Раз.\r", {"Раз."}},
        SplitRow{"a_carriage_return_after_a_word_stays", "Раз\r", {"Раз\r"}},
        SplitRow{"a_mark_inside_a_word_does_not_end", "file.txt!", {"file.txt!"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pipeline, BlankMeansOnlyTheSixAsciiWhitespaceBytes)
{
    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank(" \t\n\v\f\r"));
    EXPECT_FALSE(isBlank(" a "));
    EXPECT_FALSE(isBlank("\xC2\xA0")) << "a no-break space is not whitespace here";
    EXPECT_FALSE(isBlank(std::string(1, '\0')));
}

TEST(Pipeline, TheLongestWordIsTheLongestRunOfBytesThatAreNotWhitespace)
{
    struct Row {
        const char* name;
        std::string text;
        std::size_t longest;
    };
    const Row rows[] = {
        {"an empty text", "", 0},
        {"whitespace only", " \t\n", 0},
        {"one word", "кот", 6},
        {"the longest of several words", "a кошка bb", 10},
        {"a word at the end", "a bb ccc", 3},
        {"every whitespace byte ends a word", "ab\tcd\ve\ff\rgh\nij", 2},
        {"a no-break space is part of a word",
         "a\xC2\xA0"
         "b",
         4},
    };
    for (const Row& row : rows)
        EXPECT_EQ(longestWordBytes(row.text), row.longest) << row.name;
}

TEST(Pipeline, DecodingBoundGrowsWithTheSentenceBetween64And128)
{
    struct Row {
        std::size_t pieces;
        std::size_t bound;
    };
    for (const Row row : {Row{0, 64}, Row{10, 64}, Row{17, 66}, Row{20, 75}, Row{37, 126}, Row{38, 128}, Row{500, 128}})
        EXPECT_EQ(decodingBound(row.pieces + 1), row.bound) << row.pieces << " pieces and the end marker";
}

TEST(Pipeline, LongPieceListsAreCutBeforeWordStarts)
{
    const std::string w = "\xE2\x96\x81";
    const std::vector<std::string> pieces{w + "a", "b", "c", w + "d", "e", w + "f", "g", "h", "i", "j"};
    using Runs = std::vector<std::vector<std::string>>;
    EXPECT_EQ(splitPieces(pieces, 20), Runs{pieces});
    EXPECT_EQ(splitPieces(pieces, 4), (Runs{{w + "a", "b", "c"}, {w + "d", "e"}, {w + "f", "g", "h", "i"}, {"j"}}))
        << "a run without a word start is cut at the limit";
    EXPECT_EQ(splitPieces({}, 3), Runs{{}});
}

// Whole texts through the real tokenizers and the known-output model.
class PipelineWithModel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = qrv::test::testTempDir().toStdString() + "/ru-en";
        qrv::test::writeMapModel(s_folder);
    }

    static std::string s_folder;
};

std::string PipelineWithModel::s_folder;

TEST_F(PipelineWithModel, TranslatesLinesSentenceBySentenceKeepingTheirShape)
{
    struct Row {
        const char* name;
        std::string text;
        std::string translation;
    };
    const Row rows[] = {
        {"one sentence", "привет мир.", "hello world."},
        {"two sentences are joined by one space", "кот спит. где дом?", "cat sleeps. where home?"},
        {"a tab and spaces between sentences become one space", "кот спит.\t   где дом?", "cat sleeps. where home?"},
        {"a decimal number stays in its sentence", "число 3.5 хорошо.", "number 3.5 good."},
        {"marks in runs end three sentences", "да... нет?! хорошо.", "yes... no?! good."},
        {"a sentence without a final mark", "утро и ночь", "morning and night"},
        {"two lines with an empty line between and a final line feed", "привет мир.\n\nкот спит.\n",
         "hello world.\n\ncat sleeps.\n"},
        {"a blank first line stays byte for byte", "  \nкот спит.", "  \ncat sleeps."},
        {"a carriage return after a mark is dropped", "кот спит.\r\nгде дом?\r\n", "cat sleeps.\nwhere home?\n"},
        {"a carriage return after a word goes to the tokenizer", "утро\r\nночь", "morning\nnight"},
        {"quotation marks and backslashes pass", "\"цитата\" путь\\к", "\"quote\" path\\to"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(translateText(s_folder, row.text), row.translation) << row.name;
}

TEST_F(PipelineWithModel, ALongSentenceBesideAShortOneIsTranslatedWhole)
{
    std::string longSentence;
    std::string expected;
    const char* words[][2] = {{"один", "one"},    {"два", "two"},   {"три", "three"},  {"четыре", "four"},
                              {"пять", "five"},   {"шесть", "six"}, {"семь", "seven"}, {"восемь", "eight"},
                              {"девять", "nine"}, {"десять", "ten"}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& word : words) {
            // Every pair of neighbours is distinct, so the n-gram ban stays out of the way.
            longSentence += std::string(word[0]) + (round % 2 ? " тут " : " там ");
            expected += std::string(word[1]) + (round % 2 ? " here " : " there ");
        }
    }
    longSentence.pop_back();
    expected.pop_back();
    EXPECT_EQ(translateText(s_folder, "кот спит. " + longSentence + " мир."), "cat sleeps. " + expected + " world.");
}

TEST_F(PipelineWithModel, MissingTokenizerFilesAreNamed)
{
    const std::string empty = qrv::test::testTempDir().toStdString() + "/empty-model";
    std::filesystem::create_directories(empty);
    try {
        translateText(empty, "кот");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not load SentencePiece model: " + empty + "/source.spm");
    }

    const std::string onlySource = qrv::test::testTempDir().toStdString() + "/only-source";
    std::filesystem::create_directories(onlySource);
    std::filesystem::copy_file(s_folder + "/source.spm", onlySource + "/source.spm");
    try {
        translateText(onlySource + "/", "кот");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not load SentencePiece model: " + onlySource + "//target.spm")
            << "the path is used as given";
    }
}

TEST_F(PipelineWithModel, AWordOfTheLongestLengthIsTranslatedAndALongerOneIsRefusedBeforeTheModelIsRead)
{
    // The longest word accepted goes through the tokenizer and the decoder
    // with the text around it. The known-output model has no word for a run
    // of Latin letters: the tokenizer makes it an unknown piece, for which
    // the model writes its end token, so nothing of the word itself comes out.
    const std::string longest(kMaxWordBytes, 'a');
    struct Row {
        const char* name;
        std::string text;
        std::string translation;
    };
    const Row rows[] = {
        {"the words before it in its sentence", "кот спит " + longest, "cat sleeps"},
        {"the lines around its own line", "кот спит.\n" + longest + "\nгде дом?", "cat sleeps.\n\nwhere home?"},
    };
    for (const Row& row : rows) {
        try {
            EXPECT_EQ(translateText(s_folder, row.text), row.translation) << row.name;
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << row.name << ": " << e.what();
        }
    }

    // One byte more is refused before the folder is looked at: the missing
    // model is never reported.
    const std::string missing = qrv::test::testTempDir().toStdString() + "/no-such-model";
    try {
        translateText(missing, "кот " + longest + "a спит.");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The text holds a word of 1025 bytes; the helper translates words of at most "
                                         "1024 bytes.");
    }
}

TEST(PipelineLimits, ASentenceLongerThanTheModelsPositionsIsTranslatedInPieces)
{
    const std::string folder = qrv::test::testTempDir().toStdString() + "/eight-positions";
    qrv::test::writeMapModel(folder, {.positions = 8});
    // 12 words: more than the 7 pieces and end marker the model reads at once.
    const std::string text = "один два три четыре пять шесть семь восемь девять десять тут мир.";
    EXPECT_EQ(translateText(folder, text), "one two three four five six seven eight nine ten here world.");
}

TEST(PipelineLimits, ASentenceWhoseTranslationIsCutOffIsTranslatedAgainInHalves)
{
    // The decoder has 6 positions: room for five words and the end token,
    // where the sentence needs ten and the end token.
    const std::string folder = qrv::test::testTempDir().toStdString() + "/six-target-positions";
    qrv::test::writeMapModel(folder, {.positions = 64, .decoderPositions = 6});
    const std::string text = "один два три четыре пять шесть семь восемь девять мир.";
    EXPECT_EQ(translateText(folder, text), "one two three four five six seven eight nine world.");
    EXPECT_EQ(translateText(folder, "кот спит."), "cat sleeps.") << "a sentence that fits is translated at once";
}

TEST(PipelineLimits, ALineTheTokenizerKeepsNothingOfTranslatesToNothingWithoutDecoding)
{
    // This model never ends a translation: had the decoder started, the
    // result would be an error, not an empty line.
    const std::string folder = qrv::test::testTempDir().toStdString() + "/never-ending-empty-lines";
    qrv::test::writeMapModel(folder, {.positions = 64, .neverEnding = true});
    struct Row {
        const char* name;
        std::string text;
        std::string translation;
    };
    const Row rows[] = {
        {"a zero-width space", "\xE2\x80\x8B", ""},
        {"a byte-order mark", "\xEF\xBB\xBF", ""},
        {"a control byte", "\x01", ""},
        {"three of them on two lines", "\xE2\x80\x8B\x01\n\xEF\xBB\xBF\n", "\n\n"},
    };
    for (const Row& row : rows) {
        try {
            EXPECT_EQ(translateText(folder, row.text), row.translation) << row.name;
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << row.name << ": " << e.what();
        }
    }
}

TEST_F(PipelineWithModel, AnEmptySentenceBesideRealOnesLeavesNoStraySpace)
{
    EXPECT_EQ(translateText(s_folder, "кот спит. \xE2\x80\x8B\n\x01\nгде дом?"), "cat sleeps.\n\nwhere home?");
}

TEST_F(PipelineWithModel, ALongTextIsTranslatedInRoundsInItsOrder)
{
    // More sentences than one round holds, alternating so a mix-up shows.
    std::string text;
    std::string expected;
    for (int i = 0; i < 700; ++i) {
        text += i % 2 ? "где дом? " : "кот спит. ";
        expected += i % 2 ? "where home? " : "cat sleeps. ";
    }
    text.pop_back();
    expected.pop_back();
    EXPECT_EQ(translateText(s_folder, text + "\nпривет мир."), expected + "\nhello world.");
}

TEST(PipelineLimits, ATranslationCutAtItsBoundIsAnErrorNotAResult)
{
    const std::string folder = qrv::test::testTempDir().toStdString() + "/never-ending";
    qrv::test::writeMapModel(folder, {.positions = 64, .neverEnding = true});
    try {
        const std::string translation = translateText(folder, "кот спит.");
        FAIL() << "returned \"" << translation << "\"";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The translation of a sentence did not end within 64 tokens.");
    }
}

} // namespace
