// SPDX-License-Identifier: MIT
#include "processing/TranscriptionFilterStore.h"

#include "support/TestUtil.h"

#include <QFileInfo>

#include "support/Utf8Text.h"

#include <gtest/gtest.h>

#include <optional>

namespace qrv {
namespace {

using Mode = TranscriptionExclusionMatchMode;
using Action = TranscriptionExclusionAction;

struct NormalizeCase {
    const char* name;
    const char* input;
    const char* expected;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, givesLowerCaseWordsJoinedBySingleSpaces)
{
    EXPECT_EQ(TranscriptionFilterStore::normalize(u(GetParam().input)).toStdString(), GetParam().expected)
        << GetParam().name;
}

const NormalizeCase kNormalizeCases[] = {
    {"brackets go", "[Music]", "music"},
    {"an ellipsis character goes", "To be continued\u2026", "to be continued"},
    {"dots and spaces only give nothing", " . ...  . ", ""},
    {"commas and runs of spaces separate words", "Hello,   WORLD,Foo\tbar", "hello world foo bar"},
    {"Cyrillic is lower-cased", "Пишите в комментариях, что вы думаете об этом сайте. Спасибо за внимание!",
     "пишите в комментариях что вы думаете об этом сайте спасибо за внимание"},
    {"the Ukrainian apostrophe is part of a word", "Обʼєкт ПʼЯТЬ", "обʼєкт пʼять"},
    {"underscores and symbols separate words", "snake_case+plus", "snake case plus"},
    {"combining marks stay with their letter", "Cafe\u0301 OK", "cafe\u0301 ok"},
};

INSTANTIATE_TEST_SUITE_P(Table, Normalize, ::testing::ValuesIn(kNormalizeCases));

struct MatchCase {
    const char* name;
    Mode mode;
    const char* text;
    const char* phrase;
    bool expected;
};

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, decidesByMode)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(TranscriptionFilterStore::matches(c.mode, u(c.text), u(c.phrase)), c.expected) << c.name;
}

const MatchCase kMatchCases[] = {
    {"anywhere finds whole words in the middle", Mode::anywhere, "a b c d", "b c", true},
    {"anywhere does not match part of a word", Mode::anywhere, "ab c", "b c", false},
    {"tail matches the end", Mode::tailOnly, "a b c", "b c", true},
    {"tail matches the whole text", Mode::tailOnly, "b c", "b c", true},
    {"tail does not match the start", Mode::tailOnly, "b c d", "b c", false},
    {"head matches the start", Mode::headOnly, "b c d", "b c", true},
    {"head does not match the end", Mode::headOnly, "a b c", "b c", false},
    {"edge matches the start", Mode::edgeOnly, "b c d", "b c", true},
    {"edge matches the end", Mode::edgeOnly, "a b c", "b c", true},
    {"edge does not match the middle", Mode::edgeOnly, "a b c d", "b c", false},
    {"full match needs the whole text", Mode::fullMatchOnly, "music x", "music", false},
    {"full match on the whole text", Mode::fullMatchOnly, "music", "music", true},
    {"short result with seven words", Mode::shortResultOnly, "спасибо 2 3 4 5 6 7", "спасибо", true},
    {"short result with eight words", Mode::shortResultOnly, "спасибо 2 3 4 5 6 7 8", "спасибо", false},
    {"an empty phrase never matches", Mode::anywhere, "a b", "", false},
    {"an empty text never matches", Mode::anywhere, "", "a", false},
};

INSTANTIATE_TEST_SUITE_P(Table, MatchTest, ::testing::ValuesIn(kMatchCases));

struct ProcessCase {
    const char* name;
    std::vector<TranscriptionExclusionRule> rules; // empty: the default rules
    const char* input;
    const char* output;
    bool excluded;
    std::optional<const char*> matched;
};

void PrintTo(const ProcessCase& c, std::ostream* os)
{
    *os << c.name;
}

class Process : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(Process, cleansOrRejectsTheText)
{
    const ProcessCase& c = GetParam();
    QList<TranscriptionExclusionRule> rules(c.rules.begin(), c.rules.end());
    if (rules.isEmpty())
        rules = TranscriptionFilterStore::defaultRules();
    const TranscriptionProcessingResult result = TranscriptionFilterStore::processWithRules(u(c.input), rules);
    EXPECT_EQ(result.originalText, u(c.input).trimmed()) << c.name;
    EXPECT_EQ(result.outputText.toStdString(), std::string(c.output)) << c.name;
    EXPECT_EQ(result.isExcluded, c.excluded) << c.name;
    ASSERT_EQ(result.matchedExclusion.has_value(), c.matched.has_value()) << c.name;
    if (c.matched) {
        EXPECT_EQ(result.matchedExclusion->toStdString(), std::string(*c.matched)) << c.name;
    }
}

TranscriptionExclusionRule rule(const char* phrase, Mode mode, Action action)
{
    return {u(phrase), mode, action};
}

const ProcessCase kProcessCases[] = {
    {"blanks at both ends are trimmed even when nothing matches",
     {},
     "  Hello world \n",
     "Hello world",
     false,
     std::nullopt},
    {"dots after a tail phrase go with it", {}, "To be continued...", "", false, "To be continued"},
    {"a tail rule with dots removes nothing from a text without them",
     {rule("To be continued...", Mode::tailOnly, Action::removePhrase)},
     "and it will be to be continued",
     "and it will be to be continued",
     false,
     "To be continued..."},
    {"a later discarding rule wins over an earlier removal",
     {rule("спасибо", Mode::anywhere, Action::removePhrase), rule("привет", Mode::anywhere, Action::cancelResult)},
     "привет и спасибо",
     "",
     true,
     "привет"},
    {"an edge phrase at the start goes, the comma after it stays",
     {rule("ну", Mode::edgeOnly, Action::removePhrase)},
     "Ну, давай начнём",
     ", давай начнём",
     false,
     "ну"},
    {"an edge phrase only in the middle stays",
     {rule("ну", Mode::edgeOnly, Action::removePhrase)},
     "давай ну начнём",
     "давай ну начнём",
     false,
     "ну"},
    {"an edge phrase at both ends goes from both",
     {rule("ну", Mode::edgeOnly, Action::removePhrase)},
     "ну давай начнём, ну!",
     "давай начнём,",
     false,
     "ну"},
    {"a punctuation-only phrase never matches",
     {rule("!!!", Mode::anywhere, Action::cancelResult)},
     "Hello !!!",
     "Hello !!!",
     false,
     std::nullopt},
    {"a punctuation-only input is kept", {}, "...", "...", false, std::nullopt},
    {"runs of spaces stay when nothing is removed",
     {},
     "if  x:\n    return   y",
     "if  x:\n    return   y",
     false,
     std::nullopt},
    {"a full-match phrase among other words is only named",
     {},
     "I like music a lot",
     "I like music a lot",
     false,
     "music"},
    {"a word of music alone discards the result", {}, "Music.", "", true, "music"},
    {"subtitle credits at the start discard the result",
     {},
     "Редактор субтитров А. Семкин",
     "",
     true,
     "редактор субтитров"},
    {"thanks at the end are cut with the exclamation mark",
     {},
     "Отличный доклад. Спасибо за внимание!",
     "Отличный доклад.",
     false,
     "Спасибо за внимание"},
    {"removal ignores letter case",
     {},
     "Отличный доклад. СПАСИБО ЗА ВНИМАНИЕ",
     "Отличный доклад.",
     false,
     "Спасибо за внимание"},
    {"a Ukrainian tail phrase is cut", {}, "Ось і все. Далі буде…", "Ось і все.", false, "Далі буде"},
    {"a short result with the phrase is discarded",
     {rule("спасибо", Mode::shortResultOnly, Action::cancelResult)},
     "Ну спасибо тебе большое",
     "",
     true,
     "спасибо"},
    {"a long text with the phrase is kept and the phrase named",
     {rule("спасибо", Mode::shortResultOnly, Action::cancelResult)},
     "спасибо за то что ты пришёл сегодня вечером ко мне",
     "спасибо за то что ты пришёл сегодня вечером ко мне",
     false,
     "спасибо"},
    {"a removal in the middle leaves one space at the cut and other spaces as dictated",
     {rule("Ставьте лайк", Mode::anywhere, Action::removePhrase)},
     "if  x:  ставьте лайк  y",
     "if  x: y",
     false,
     "Ставьте лайк"},
    {"a phrase space matches a tab",
     {rule("Ставьте лайк", Mode::anywhere, Action::removePhrase)},
     "a Ставьте\tлайк b",
     "a b",
     false,
     "Ставьте лайк"},
    {"a phrase space matches a line break",
     {rule("Ставьте лайк", Mode::anywhere, Action::removePhrase)},
     "a ставьте\nлайк b",
     "a b",
     false,
     "Ставьте лайк"},
    {"two spaces in a phrase need two whitespace characters",
     {rule("ставьте  лайк", Mode::anywhere, Action::removePhrase)},
     "a ставьте лайк b",
     "a ставьте лайк b",
     false,
     "ставьте  лайк"},
    {"a removal never cuts into a longer word",
     {rule("лайк", Mode::anywhere, Action::removePhrase)},
     "лайки и лайк_x и лайк2 и лайк",
     "лайки и лайк_x и лайк2 и",
     false,
     "лайк"},
    {"the Ukrainian apostrophe keeps a word whole",
     {rule("єкт", Mode::anywhere, Action::removePhrase), rule("обʼєкт", Mode::anywhere, Action::removePhrase)},
     "цей Обʼєкт тут",
     "цей тут",
     false,
     "обʼєкт"},
    {"pattern characters in a phrase match themselves",
     {rule("a+b (c)", Mode::anywhere, Action::removePhrase)},
     "x a+b (c) y aab c z",
     "x y aab c z",
     false,
     "a+b (c)"},
};

INSTANTIATE_TEST_SUITE_P(Table, Process, ::testing::ValuesIn(kProcessCases));

TEST(ProcessFile, blankInputNeitherReadsNorCreatesTheFile)
{
    const QString path = test::testTempDir() + QStringLiteral("/blank/transcription_filters.json");
    const TranscriptionProcessingResult result = TranscriptionFilterStore::process(QStringLiteral(" \n\t "), path);
    EXPECT_EQ(result, TranscriptionProcessingResult{});
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ProcessFile, theFirstCallCreatesTheFileWithTheDefaultsAndAppliesThem)
{
    const QString path = test::testTempDir() + QStringLiteral("/first/transcription_filters.json");
    const TranscriptionProcessingResult result = TranscriptionFilterStore::process(QStringLiteral("[Applause]"), path);
    EXPECT_TRUE(result.isExcluded);
    EXPECT_EQ(result.matchedExclusion, QStringLiteral("applause"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(TranscriptionFilterStore::loadRules(path), TranscriptionFilterStore::defaultRules());
}

TEST(ProcessFile, theDefaultLocationIsInTheDataFolder)
{
    EXPECT_TRUE(
        TranscriptionFilterStore::fileURL().endsWith(QStringLiteral("/Quorvellantis/transcription_filters.json")));
    TranscriptionFilterStore::process(QStringLiteral("hello"));
    EXPECT_TRUE(QFileInfo::exists(TranscriptionFilterStore::fileURL()));
}

TEST(RemovalPattern, hasTheAnchorsOfItsMode)
{
    const QString tail = TranscriptionFilterStore::removalPattern(QStringLiteral("a b"), Mode::tailOnly);
    EXPECT_TRUE(tail.endsWith(QStringLiteral(R"([\s\p{P}\p{S}]*$)")));
    const QString head = TranscriptionFilterStore::removalPattern(QStringLiteral("a b"), Mode::headOnly);
    EXPECT_TRUE(head.startsWith(QStringLiteral(R"(^[\s\p{P}\p{S}]*)")));
    EXPECT_TRUE(head.contains(QStringLiteral(R"(a\s+b)")));
}

} // namespace
} // namespace qrv
