// SPDX-License-Identifier: MIT
#include "projects/ProjectFileTreeWalk.h"
#include "projects/ProjectRelativePath.h"

#include "support/ProjectTrees.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

using namespace qrv;
using qrv::test::writeTreeFile;

namespace {

QStringList names(const QList<ProjectFileNode>& nodes)
{
    QStringList out;
    for (const auto& node : nodes)
        out << node.name;
    return out;
}

const ProjectFileNode* find(const QList<ProjectFileNode>& nodes, const QString& relativePath)
{
    for (const auto& node : nodes) {
        if (node.relativePath == relativePath)
            return &node;
        if (node.children && relativePath.startsWith(node.relativePath + '/'))
            return find(*node.children, relativePath);
    }
    return nullptr;
}

void collectPaths(const QList<ProjectFileNode>& nodes, QStringList& out)
{
    for (const auto& node : nodes) {
        out << node.relativePath;
        if (node.children)
            collectPaths(*node.children, out);
    }
}

} // namespace

TEST(ProjectFileTreeWalk, ListsFoldersFirstWithoutHiddenOrIgnoredEntries)
{
    QTemporaryDir root;
    for (const char* folder : {"src", "docs", "build", "node_modules", "Dist", ".git"})
        QDir(root.path()).mkpath(folder);
    for (const char* file : {"README.md", "dist", ".env", ".DS_Store", "a10", "a2"})
        writeTreeFile(root.path(), file);

    const auto result = ProjectFileTreeWalk::walk(root.path());
    EXPECT_EQ(result.rootStatus, ProjectRootStatus::Listed);
    // Ignored names are compared exactly (Dist stays); no numeric order (a10 before a2).
    EXPECT_EQ(names(result.tree), (QStringList{"Dist", "docs", "src", "a10", "a2", "README.md"}));
    EXPECT_EQ(result.tree[0].children, QList<ProjectFileNode>{});
    EXPECT_EQ(result.tree[3].children, std::nullopt);
}

TEST(ProjectFileTreeWalk, NamesDifferingOnlyInCaseKeepTheFolderListingOrder)
{
    QTemporaryDir root;
    for (const char* file : {"readme", "README", "ReadMe", "b"})
        writeTreeFile(root.path(), file);
    QStringList listing{"b"}; // b sorts before the readme names, which compare equal
    DIR* dir = ::opendir(QFile::encodeName(root.path()).constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent* item = ::readdir(dir)) {
        const QString name = QString::fromUtf8(item->d_name);
        if (name.compare("readme", Qt::CaseInsensitive) == 0)
            listing << name;
    }
    ::closedir(dir);
    EXPECT_EQ(names(ProjectFileTreeWalk::walk(root.path()).tree), listing);
}

TEST(ProjectFileTreeWalk, ListsTenLevelsAndNoMore)
{
    QTemporaryDir root;
    QString nine = "l0";
    for (int level = 1; level < 9; ++level)
        nine += QString("/l%1").arg(level);
    // nine: folders on levels 0..8; their files sit on level 9.
    writeTreeFile(root.path(), nine + "/file9.txt");
    writeTreeFile(root.path(), nine + "/l9/file10.txt");

    const auto tree = ProjectFileTreeWalk::walk(root.path()).tree;
    const ProjectFileNode* file9 = find(tree, nine + "/file9.txt");
    ASSERT_NE(file9, nullptr);
    EXPECT_EQ(file9->children, std::nullopt);
    const ProjectFileNode* folder9 = find(tree, nine + "/l9");
    ASSERT_NE(folder9, nullptr) << "the tenth nested folder is listed";
    EXPECT_EQ(folder9->children, QList<ProjectFileNode>{}) << "but not entered";
    EXPECT_EQ(find(tree, nine + "/l9/file10.txt"), nullptr);
}

TEST(ProjectFileTreeWalk, SymbolicLinksToFoldersAreListedButNeverEntered)
{
    QTemporaryDir root;
    writeTreeFile(root.path(), "a/b/c.txt");
    ASSERT_TRUE(QFile::link(root.path() + "/a", root.path() + "/a/b/loop"));    // a loop back up
    ASSERT_TRUE(QFile::link(root.path() + "/gone", root.path() + "/a/broken")); // a broken link
    ASSERT_TRUE(QFile::link(root.path() + "/a/b/c.txt", root.path() + "/c-link.txt"));

    const auto result = ProjectFileTreeWalk::walk(root.path());
    const ProjectFileNode* loop = find(result.tree, "a/b/loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->isDirectory);
    EXPECT_EQ(loop->children, QList<ProjectFileNode>{});
    const ProjectFileNode* broken = find(result.tree, "a/broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->isDirectory);
    const ProjectFileNode* fileLink = find(result.tree, "c-link.txt");
    ASSERT_NE(fileLink, nullptr);
    EXPECT_FALSE(fileLink->isDirectory);
    EXPECT_EQ(result.nodeCount, 6);
}

TEST(ProjectFileTreeWalk, AFolderThatCannotBeReadHasNoChildren)
{
    QTemporaryDir root(qrv::test::sharedTemporaryTemplate());
    qrv::test::openToOthers(root.path());
    writeTreeFile(root.path(), "open/a.txt");
    writeTreeFile(root.path(), "closed/secret.txt");
    ASSERT_EQ(::chmod(QFile::encodeName(root.path() + "/closed").constData(), 0), 0);

    qrv::test::UnprivilegedScope scope;
    if (!scope.bound())
        GTEST_SKIP() << "folder modes do not bind this user";
    const auto result = ProjectFileTreeWalk::walk(root.path());
    const auto closedRoot = ProjectFileTreeWalk::walk(root.path() + "/closed");
    ::chmod(QFile::encodeName(root.path() + "/closed").constData(), 0755);

    EXPECT_EQ(result.rootStatus, ProjectRootStatus::Listed);
    const ProjectFileNode* closed = find(result.tree, "closed");
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->children, QList<ProjectFileNode>{});
    EXPECT_NE(find(result.tree, "open/a.txt"), nullptr);
    EXPECT_EQ(closedRoot.rootStatus, ProjectRootStatus::Unreadable);
    EXPECT_TRUE(closedRoot.tree.isEmpty());
}

TEST(ProjectFileTreeWalk, NamesThatAreNotUtf8ShowTheirBytesAndAreMarked)
{
    qrv::test::RawTemporaryDir root;
    using qrv::test::makeRawNamedEntry;
    ASSERT_TRUE(makeRawNamedEntry(root.path(), QByteArray("caf\xe9-latin1.txt")));
    ASSERT_TRUE(makeRawNamedEntry(root.path(), QByteArray("caf\xc3\xa9.txt")));       // "café.txt" in UTF-8
    ASSERT_TRUE(makeRawNamedEntry(root.path(), QByteArray("mark-\xef\xbf\xbd.txt"))); // a real U+FFFD
    ASSERT_TRUE(makeRawNamedEntry(root.path(), QByteArray("over\xc0\xaflong.txt")));  // an overlong "/"
    ASSERT_TRUE(makeRawNamedEntry(root.path(), QByteArray("cut-\xd0.txt")));          // half a letter
    ASSERT_TRUE(makeRawNamedEntry(root.path(), QByteArray("d\xe9j\xe0"), /*folder=*/true));
    ASSERT_TRUE(makeRawNamedEntry(root.path(), QByteArray("d\xe9j\xe0/inside.txt")));

    const auto result = ProjectFileTreeWalk::walk(root.path());
    struct Expected {
        const char* shown;
        bool undecodable;
    };
    for (const Expected& e :
         {Expected{"caf\\xE9-latin1.txt", true}, Expected{"caf\u00e9.txt", false}, Expected{"mark-\uFFFD.txt", false},
          Expected{"over\\xC0\\xAFlong.txt", true}, Expected{"cut-\\xD0.txt", true}, Expected{"d\\xE9j\\xE0", true}}) {
        SCOPED_TRACE(e.shown);
        const ProjectFileNode* node = find(result.tree, QString::fromUtf8(e.shown));
        ASSERT_NE(node, nullptr) << names(result.tree).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(node->hasUndecodableName, e.undecodable);
        EXPECT_FALSE(node->name.contains(QChar::ReplacementCharacter) && e.undecodable)
            << "an unreadable byte never becomes a replacement mark";
    }
    const ProjectFileNode* folder = find(result.tree, QStringLiteral("d\\xE9j\\xE0"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isDirectory);
    ASSERT_TRUE(folder->children.has_value());
    EXPECT_TRUE(folder->children->isEmpty()) << "a folder whose shown name is not its name is not entered";
    EXPECT_EQ(findProjectFileNode(result.tree, QStringLiteral("caf\\xE9-latin1.txt")),
              find(result.tree, QStringLiteral("caf\\xE9-latin1.txt")));
}

TEST(ProjectFileTreeWalk, TellsAMissingRootAndAFileRootApart)
{
    QTemporaryDir root;
    writeTreeFile(root.path(), "file.txt");
    EXPECT_EQ(ProjectFileTreeWalk::walk(root.path() + "/gone").rootStatus, ProjectRootStatus::Missing);
    EXPECT_EQ(ProjectFileTreeWalk::walk(root.path() + "/file.txt").rootStatus, ProjectRootStatus::NotAFolder);
    EXPECT_EQ(ProjectFileTreeWalk::walk(root.path() + "/").rootStatus, ProjectRootStatus::Listed);
}

TEST(ProjectFileTreeWalk, PathsStayRelativeBelowTheRootEvenWhenTheyRepeatIt)
{
    QTemporaryDir root;
    const QString repeated = "x" + root.path() + "/y.txt";
    writeTreeFile(root.path(), repeated);
    QStringList paths;
    collectPaths(ProjectFileTreeWalk::walk(root.path()).tree, paths);
    EXPECT_TRUE(paths.contains(repeated)) << paths.join(", ").toStdString();
}

TEST(ProjectFileTreeWalk, TheDiskRootGivesRelativePathsAndStopsAtTheNodeCap)
{
    const auto result = ProjectFileTreeWalk::walk("/", 40);
    EXPECT_TRUE(result.reachedNodeCap);
    EXPECT_EQ(result.nodeCount, 40);
    QStringList paths;
    collectPaths(result.tree, paths);
    EXPECT_EQ(paths.size(), 40);
    for (const QString& path : paths)
        EXPECT_FALSE(path.startsWith('/')) << path.toStdString();
}

TEST(ProjectFileTreeWalk, ADeepTreeIsWalkedToTheCapWithoutRunningAway)
{
    QTemporaryDir root;
    for (int i = 0; i < 30; ++i)
        writeTreeFile(root.path(), QString("d%1/f.txt").arg(i));
    const auto whole = ProjectFileTreeWalk::walk(root.path());
    EXPECT_EQ(whole.nodeCount, 60);
    EXPECT_FALSE(whole.reachedNodeCap);
    const auto capped = ProjectFileTreeWalk::walk(root.path(), 25);
    EXPECT_TRUE(capped.reachedNodeCap);
    EXPECT_EQ(capped.nodeCount, 25);
}

struct RelativePathCase {
    const char* name;
    const char* root;
    const char* relative;
    const char* joined; // nullptr: refused
};

class ProjectRelativePathJoin : public ::testing::TestWithParam<RelativePathCase> {};

TEST_P(ProjectRelativePathJoin, JoinsOnlyPathsThatStayInsideTheRoot)
{
    const auto& row = GetParam();
    const auto joined = ProjectRelativePath::join(row.root, row.relative);
    if (row.joined)
        EXPECT_EQ(joined, std::optional<QString>(row.joined));
    else
        EXPECT_EQ(joined, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectRelativePathJoin,
    ::testing::Values(
        RelativePathCase{"a_plain_path_is_joined", "/home/u/p", "src/main.c", "/home/u/p/src/main.c"},
        RelativePathCase{"a_trailing_slash_on_the_root_is_dropped", "/home/u/p/", "a.txt", "/home/u/p/a.txt"},
        RelativePathCase{"the_disk_root_joins_without_a_double_slash", "/", "etc/hosts", "/etc/hosts"},
        RelativePathCase{"an_absolute_path_is_refused", "/home/u/p", "/etc/passwd", nullptr},
        RelativePathCase{"a_parent_step_is_refused", "/home/u/p", "src/../../x", nullptr},
        RelativePathCase{"a_leading_parent_step_is_refused", "/home/u/p", "../p2/x", nullptr},
        RelativePathCase{"a_dot_component_is_refused", "/home/u/p", "./x", nullptr},
        RelativePathCase{"an_empty_path_is_refused", "/home/u/p", "", nullptr},
        RelativePathCase{"a_name_with_two_dots_inside_is_kept", "/home/u/p", "a..b/c", "/home/u/p/a..b/c"}),
    [](const auto& info) { return std::string(info.param.name); });
