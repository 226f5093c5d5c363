// SPDX-License-Identifier: MIT
#include "projects/ProjectQuickInsertSearchState.h"
#include "projects/ProjectSearchIndex.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace qrv;

namespace {

QList<ProjectFileNode> filesTree(const QStringList& paths)
{
    // A flat list of file nodes is enough for ranking: only paths matter.
    QList<ProjectFileNode> nodes;
    for (const QString& path : paths)
        nodes.append(ProjectFileNode{path, path.section('/', -1), false, std::nullopt});
    return nodes;
}

struct RankingCase {
    const char* name;
    QStringList files;
    QString query;
    QStringList expected;
};

class SearchRanking : public ::testing::TestWithParam<RankingCase> {};

TEST_P(SearchRanking, RanksByNameThenPathThenLengthThenCollation)
{
    const auto& row = GetParam();
    EXPECT_EQ(ProjectSearchIndex(filesTree(row.files)).search(row.query), row.expected);
    // The list form ranks the same way and hands back the given entries.
    QList<PinnedProjectFile> files;
    for (const QString& path : row.files)
        files.append(PinnedProjectFile{QUuid::createUuid(), path, false, {}});
    QStringList listed;
    for (const auto& file : ProjectSearchIndex::searchProjectFiles(files, row.query))
        listed << file.relativePath;
    EXPECT_EQ(listed, row.expected);
}

const QString kDecomposedCafe = QString("cafe") + QChar(0x301);

INSTANTIATE_TEST_SUITE_P(
    Rows, SearchRanking,
    ::testing::Values(RankingCase{"a_padded_query_is_trimmed_and_names_beat_paths",
                                  {"reader/notes.txt", "src/thread.c", "docs/readme-old.txt", "README.md", "other.txt"},
                                  "  Read ",
                                  {"README.md", "docs/readme-old.txt", "src/thread.c", "reader/notes.txt"}},
                      RankingCase{"an_exact_name_comes_first_and_shorter_paths_before_longer",
                                  {"tools/Makefile", "Makefile", "Makefile.am"},
                                  "makefile",
                                  {"Makefile", "tools/Makefile", "Makefile.am"}},
                      RankingCase{"equal_score_and_length_fall_back_to_the_locale_order",
                                  {"src/A.txt", "lib/a.txt"},
                                  "a.txt",
                                  {"lib/a.txt", "src/A.txt"}},
                      RankingCase{"a_query_of_spaces_finds_nothing", {"a b.txt"}, "   ", {}},
                      RankingCase{"an_empty_query_finds_nothing", {"a.txt"}, "", {}},
                      RankingCase{"cyrillic_names_match_in_any_case",
                                  {"docs/Привет.md", "привет/старое.txt", "hello.md"},
                                  "ПРИВ",
                                  {"docs/Привет.md", "привет/старое.txt"}},
                      RankingCase{"canonically_equivalent_forms_match",
                                  {QString("menu/caf") + QChar(0xE9) + ".txt"},
                                  kDecomposedCafe,
                                  {QString("menu/caf") + QChar(0xE9) + ".txt"}},
                      RankingCase{"a_folder_name_match_counts_as_a_path_match",
                                  {"app/main.c", "apple.txt"},
                                  "app",
                                  {"apple.txt", "app/main.c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchRanking, KeepsExactlyTheFiftyBestOfManyMatches)
{
    QStringList paths;
    for (int i = 0; i < 120; ++i)
        paths << QString("deep/folder/file%1.txt").arg(i, 3, 10, QChar('0'));
    paths << "file.txt";
    const QStringList results = ProjectSearchIndex(filesTree(paths)).search("file");
    ASSERT_EQ(results.size(), 50);
    EXPECT_EQ(results.first(), "file.txt");
    EXPECT_EQ(results[1], "deep/folder/file000.txt");
    EXPECT_EQ(results.last(), "deep/folder/file048.txt");
}

TEST(SearchRanking, FlatteningListsFilesDepthFirstWithoutFolders)
{
    const QList<ProjectFileNode> tree{
        {"src", "src", true,
         QList<ProjectFileNode>{{"src/app", "app", true, QList<ProjectFileNode>{{"src/app/a.c", "a.c", false, {}}}},
                                {"src/b.c", "b.c", false, {}}}},
        {"empty", "empty", true, QList<ProjectFileNode>{}},
        {"README", "README", false, {}},
    };
    QStringList paths;
    for (const auto& file : ProjectSearchIndex::flattenedFiles(tree))
        paths << file.relativePath;
    EXPECT_EQ(paths, (QStringList{"src/app/a.c", "src/b.c", "README"}));
}

// ---------------------------------------------------------------- keys

KeyEvent typed(const QString& text, quint64 flags = 0)
{
    KeyEvent event;
    event.keyCode = 0;
    event.text = text;
    event.flags = flags;
    return event;
}

KeyEvent key(qint64 code, quint64 flags = 0)
{
    KeyEvent event;
    event.keyCode = code;
    event.flags = flags;
    return event;
}

constexpr quint64 kShift = 0x20000;
constexpr quint64 kControl = 0x40000;
constexpr quint64 kAlt = 0x80000;
constexpr quint64 kSuper = 0x100000;
constexpr quint64 kCapsLock = 0x10000;

struct Step {
    KeyEvent event;
    bool consumed;
    bool visible;
    QString text;
    int selected = 0;
};

struct KeyCase {
    const char* name;
    int resultCount; // reported before the steps
    std::vector<Step> steps;
};

class SearchKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SearchKeys, EachPressIsConsumedOrPassedOnAsTheSearchStands)
{
    const auto& row = GetParam();
    ProjectQuickInsertSearchState state;
    int index = 0;
    for (const Step& step : row.steps) {
        state.updateResultCount(row.resultCount);
        SCOPED_TRACE(::testing::Message() << "step " << index++);
        EXPECT_EQ(state.handleKeyDown(step.event), step.consumed);
        EXPECT_EQ(state.isVisible(), step.visible);
        EXPECT_EQ(state.text(), step.text);
        EXPECT_EQ(state.selectedIndex(), step.selected);
    }
}

const QString kAcuteE = QString("caf") + QChar('e') + QChar(0x301);

INSTANTIATE_TEST_SUITE_P(
    Rows, SearchKeys,
    ::testing::Values(
        KeyCase{"typing_opens_the_search_and_shift_types_capitals",
                0,
                {{typed("r"), true, true, "r"},
                 {typed("E", kShift), true, true, "rE"},
                 {typed("a", kCapsLock), true, true, "rEa"}}},
        KeyCase{"control_alt_and_super_combinations_pass_on",
                0,
                {{typed("a", kControl), false, false, ""},
                 {typed("a", kAlt), false, false, ""},
                 {typed("a", kSuper), false, false, ""},
                 {typed("a", kControl | kShift), false, false, ""}}},
        KeyCase{"keys_of_a_hidden_search_pass_on",
                3,
                {{key(36), false, false, ""},
                 {key(76), false, false, ""},
                 {key(51), false, false, ""},
                 {key(125), false, false, ""},
                 {key(126), false, false, ""}}},
        KeyCase{"keys_without_text_or_with_control_characters_pass_on",
                0,
                {{typed(""), false, false, ""},
                 {typed("\t"), false, false, ""},
                 {typed("\n"), false, false, ""},
                 {typed(QString(QChar(0x200E))), false, false, ""}}},
        KeyCase{"cyrillic_text_is_typed_as_it_comes",
                0,
                {{typed("п"), true, true, "п"}, {typed("Р", kShift), true, true, "пР"}}},
        KeyCase{"backspace_removes_one_character_then_hides_the_search",
                0,
                {{typed("ab"), true, true, "ab"},
                 {key(51), true, true, "a"},
                 {key(51), true, true, ""},
                 {key(51), true, false, ""},
                 {key(51), false, false, ""}}},
        KeyCase{"backspace_removes_a_letter_with_its_combining_accent",
                0,
                {{typed(kAcuteE), true, true, kAcuteE}, {key(51), true, true, "caf"}}},
        KeyCase{"backspace_removes_a_whole_emoji",
                0,
                {{typed(QString("a") + QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xA6")), true, true,
                  QString("a") + QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xA6")},
                 {key(51), true, true, "a"}}},
        KeyCase{"the_arrows_move_within_the_reported_results",
                3,
                {{typed("x"), true, true, "x", 0},
                 {key(126), true, true, "x", 0},
                 {key(125), true, true, "x", 1},
                 {key(125), true, true, "x", 2},
                 {key(125), true, true, "x", 2},
                 {key(126), true, true, "x", 1},
                 {typed("y"), true, true, "xy", 0}}},
        KeyCase{"down_without_results_stays_at_zero", 0, {{typed("x"), true, true, "x"}, {key(125), true, true, "x"}}},
        KeyCase{"arrows_and_return_act_with_modifiers_held",
                2,
                {{typed("x"), true, true, "x"},
                 {key(125, kControl), true, true, "x", 1},
                 {key(36, kAlt), true, true, "x", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchKeys, ReturnAsksForTheSelectedResultOnlyWhileTheSearchShows)
{
    ProjectQuickInsertSearchState state;
    QSignalSpy select(&state, &ProjectQuickInsertSearchState::selectCurrentRequested);
    EXPECT_FALSE(state.handleKeyDown(key(36)));
    EXPECT_EQ(select.size(), 0);
    state.handleKeyDown(typed("a"));
    state.updateResultCount(0);
    EXPECT_TRUE(state.handleKeyDown(key(36))) << "consumed even without results";
    EXPECT_TRUE(state.handleKeyDown(key(76)));
    EXPECT_EQ(select.size(), 2);
}

TEST(SearchKeys, EscapeEmptiesThenHidesThenPassesOn)
{
    ProjectQuickInsertSearchState state;
    EXPECT_FALSE(state.handleEscape());
    state.handleKeyDown(typed("read"));
    state.updateResultCount(4);
    state.handleKeyDown(key(125));
    EXPECT_TRUE(state.handleEscape());
    EXPECT_TRUE(state.isVisible());
    EXPECT_EQ(state.text(), "");
    EXPECT_EQ(state.selectedIndex(), 0);
    EXPECT_TRUE(state.handleEscape());
    EXPECT_FALSE(state.isVisible());
    EXPECT_FALSE(state.handleEscape());
}

TEST(SearchKeys, AReportedCountClampsTheSelection)
{
    ProjectQuickInsertSearchState state;
    state.handleKeyDown(typed("a"));
    state.updateResultCount(10);
    for (int i = 0; i < 5; ++i)
        state.handleKeyDown(key(125));
    EXPECT_EQ(state.selectedIndex(), 5);
    state.updateResultCount(2);
    EXPECT_EQ(state.selectedIndex(), 1);
    state.updateResultCount(0);
    EXPECT_EQ(state.selectedIndex(), 0);
    state.openSearch();
    EXPECT_EQ(state.text(), "a") << "opening keeps the text";
    state.reset();
    EXPECT_FALSE(state.isVisible());
    EXPECT_EQ(state.text(), "");
    EXPECT_EQ(state.resultCount(), 0);
}

} // namespace
