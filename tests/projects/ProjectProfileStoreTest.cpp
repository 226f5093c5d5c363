// SPDX-License-Identifier: MIT
#include "projects/ProjectProfileStore.h"

#include "core/DiagnosticLog.h"
#include "projects/ProjectProfileFiles.h"
#include "support/HandlerGate.h"
#include "support/ProjectTrees.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

using namespace qrv;
using qrv::test::writeTreeFile;

namespace {

QStringList pinnedPaths(const QList<PinnedProjectFile>& files)
{
    QStringList out;
    for (const auto& file : files)
        out << file.relativePath;
    return out;
}

QStringList nodeNames(const QList<ProjectFileNode>& nodes)
{
    QStringList out;
    for (const auto& node : nodes)
        out << node.name;
    return out;
}

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool logMentions(const QString& action)
{
    for (const QString& line : DiagnosticLog::readLastLines(200)) {
        if (line.contains(action))
            return true;
    }
    return false;
}

// Runs the event loop until the project has no walk running.
void waitUntilIndexed(ProjectProfileStore& store, const QUuid& id)
{
    const QDeadlineTimer deadline(30'000);
    while (store.isIndexing(id) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(store.isIndexing(id));
}

class ProjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = ProjectProfileFiles::storageDirectory();
        QDir(m_folder).removeRecursively();
        ASSERT_TRUE(m_root.isValid());
    }
    // A fixed clock that the test moves forward.
    ProjectProfileStore::Clock clock()
    {
        return [this] { return m_now; };
    }
    QString profilePath(const QUuid& id) const
    {
        ProjectProfile named;
        named.id = id;
        return m_folder + '/' + named.profileFileName();
    }
    QString folder(const QString& name)
    {
        QDir(m_root.path()).mkpath(name);
        return m_root.path() + '/' + name;
    }

    QString m_folder;
    QTemporaryDir m_root;
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
};

} // namespace

TEST_F(ProjectStoreTest, AddingAFolderAppendsActivatesWritesAndIndexesIt)
{
    writeTreeFile(folder("app"), "src/main.c");
    ProjectProfileStore store(clock());
    store.load();
    QSignalSpy projectsChanged(&store, &ProjectProfileStore::projectsChanged);
    QSignalSpy activeChanged(&store, &ProjectProfileStore::activeProjectChanged);

    const auto added = store.addProject(m_root.path() + "/app");
    ASSERT_TRUE(added.project);
    EXPECT_EQ(added.project->name, "app");
    EXPECT_EQ(added.project->rootPath, m_root.path() + "/app");
    EXPECT_EQ(added.project->createdAt, m_now);
    EXPECT_EQ(store.activeProjectId(), added.project->id);
    EXPECT_EQ(projectsChanged.size(), 1);
    EXPECT_EQ(activeChanged.size(), 1);
    EXPECT_TRUE(QFile::exists(profilePath(added.project->id)));
    const QJsonObject index = readObject(m_folder + "/projects.json");
    EXPECT_EQ(index.value("activeProjectId").toString(), added.project->id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(store.isIndexing(added.project->id));
    waitUntilIndexed(store, added.project->id);
    EXPECT_EQ(nodeNames(store.fileTree(added.project->id)), QStringList{"src"});

    // The same folder written differently makes that project active again.
    for (const QString& spelling : {m_root.path() + "/app/", m_root.path() + "/app/./", m_root.path() + "/x/../app"}) {
        const auto again = store.addProject(spelling);
        ASSERT_TRUE(again.project) << spelling.toStdString();
        EXPECT_EQ(again.project->id, added.project->id);
    }
    EXPECT_EQ(store.projects().size(), 1);
}

TEST_F(ProjectStoreTest, AMissingFolderOrAFileIsRefusedWithAReason)
{
    writeTreeFile(m_root.path(), "notes.txt");
    ProjectProfileStore store(clock());
    store.load();
    const auto missing = store.addProject(m_root.path() + "/nowhere");
    EXPECT_EQ(missing.error, AddProjectError::FolderMissing);
    EXPECT_FALSE(missing.project);
    const auto file = store.addProject(m_root.path() + "/notes.txt");
    EXPECT_EQ(file.error, AddProjectError::NotAFolder);
    EXPECT_TRUE(store.projects().isEmpty());
    EXPECT_FALSE(QFile::exists(m_folder + "/projects.json"));
    EXPECT_TRUE(ProjectProfileStore::addProjectErrorText(AddProjectError::NotAFolder, m_root.path() + "/notes.txt",
                                                         InterfaceLanguage::english)
                    .contains("notes.txt"));
}

TEST_F(ProjectStoreTest, ActivatingAndDeletingKeepTheActiveProjectSound)
{
    ProjectProfileStore store(clock());
    store.load();
    const QUuid a = store.addProject(folder("a")).project->id;
    const QUuid b = store.addProject(folder("b")).project->id;
    const QUuid c = store.addProject(folder("c")).project->id;
    store.waitForWalks();

    // Making the active project active again refreshes its date and writes it.
    m_now = m_now.addSecs(60);
    EXPECT_EQ(store.setActiveProject(c), ProjectSaveResult::Saved);
    EXPECT_EQ(store.project(c)->updatedAt, m_now);
    EXPECT_EQ(readObject(profilePath(c)).value("updatedAt").toString(), m_now.toString(Qt::ISODate));

    // Deleting the active project makes the first remaining one active.
    EXPECT_EQ(store.deleteProject(c), ProjectSaveResult::Saved);
    EXPECT_EQ(store.activeProjectId(), a);
    EXPECT_FALSE(QFile::exists(profilePath(c)));
    EXPECT_FALSE(store.snapshot(c));
    // Deleting another one keeps the active one.
    store.deleteProject(b);
    EXPECT_EQ(store.activeProjectId(), a);
    store.deleteProject(a);
    EXPECT_EQ(store.activeProjectId(), std::nullopt);
    EXPECT_EQ(store.deleteProject(a), ProjectSaveResult::Unchanged);
    EXPECT_TRUE(readObject(m_folder + "/projects.json").value("projects").toArray().isEmpty());
}

TEST_F(ProjectStoreTest, FavouritesStaySortedAndFoldersAreNeverPinned)
{
    ProjectProfileStore store(clock());
    store.load();
    const QUuid id = store.addProject(folder("p")).project->id;
    for (const char* path : {"c.txt", "B.txt", "a.txt", "README", "readme"})
        EXPECT_EQ(store.setFavorite(id, path, false, true), ProjectSaveResult::Saved);
    EXPECT_EQ(pinnedPaths(store.favoriteFiles(id)), (QStringList{"a.txt", "B.txt", "c.txt", "README", "readme"}));
    EXPECT_EQ(store.setFavorite(id, "a.txt", false, true), ProjectSaveResult::Unchanged);
    EXPECT_EQ(store.toggleFavorite(id, "src", true), ProjectSaveResult::Unchanged);
    EXPECT_EQ(store.toggleFavorite(id, "B.txt", false), ProjectSaveResult::Saved);
    // Unpinning a path that is no favourite still refreshes the date.
    m_now = m_now.addSecs(5);
    EXPECT_EQ(store.removeFavorite(id, "nothing.txt"), ProjectSaveResult::Saved);
    EXPECT_EQ(store.project(id)->updatedAt, m_now);
    EXPECT_EQ(pinnedPaths(store.favoriteFiles(id)), (QStringList{"a.txt", "c.txt", "README", "readme"}));
    EXPECT_EQ(store.setFavorite(QUuid::createUuid(), "a.txt", false, true), ProjectSaveResult::Unchanged);
}

struct ExclusionCase {
    const char* name;
    QStringList before;
    const char* added;
    QStringList after;
};

class ProjectStoreExclusions : public ProjectStoreTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ProjectStoreExclusions, AParentAbsorbsItsChildrenOnly)
{
    const auto& row = GetParam();
    ProjectProfileStore store(clock());
    store.load();
    const QUuid id = store.addProject(folder("p")).project->id;
    for (const QString& path : row.before)
        store.addExclusion(id, path);
    store.addExclusion(id, row.added);
    EXPECT_EQ(store.project(id)->excludedPaths, row.after);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectStoreExclusions,
    ::testing::Values(
        ExclusionCase{"excluding_src_drops_the_entries_below_it_but_keeps_srcx",
                      {"src/a", "src/b/c", "srcx"},
                      "src",
                      {"src", "srcx"}},
        ExclusionCase{"a_child_of_an_excluded_folder_is_added_beside_it", {"src"}, "src/a", {"src", "src/a"}},
        ExclusionCase{"a_path_already_excluded_is_not_added_twice", {"docs"}, "docs", {"docs"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectStoreTest, AnExclusionCoversItsPathAndEverythingBelow)
{
    ProjectProfileStore store(clock());
    store.load();
    const QUuid id = store.addProject(folder("p")).project->id;
    store.addExclusion(id, "src");
    store.addExclusion(id, "src/a");
    EXPECT_EQ(store.isExcluded(id, "src"), std::optional<QString>("src"));
    EXPECT_EQ(store.isExcluded(id, "src/a/x.c"), std::optional<QString>("src"));
    EXPECT_EQ(store.isExcluded(id, "srcx/a"), std::nullopt);
    store.removeExclusion(id, "src/a");
    EXPECT_EQ(store.isExcluded(id, "src/a"), std::optional<QString>("src"));

    const QList<ProjectFileNode> tree{
        {"src", "src", true, QList<ProjectFileNode>{{"src/main.c", "main.c", false, std::nullopt}}},
        {"srcx", "srcx", true, QList<ProjectFileNode>{{"srcx/a", "a", false, std::nullopt}}},
    };
    const auto kept = store.filterExcluded(tree, id);
    ASSERT_EQ(nodeNames(kept), QStringList{"srcx"});
    EXPECT_EQ(kept[0].children->size(), 1);

    store.setFavorite(id, "src/main.c", false, true);
    store.setFavorite(id, "srcx/a", false, true);
    EXPECT_EQ(pinnedPaths(store.visibleFavoriteFiles(id)), QStringList{"srcx/a"});
    EXPECT_EQ(store.favoriteFiles(id).size(), 2);
}

TEST_F(ProjectStoreTest, AFailedWriteIsReportedLoggedAndWrittenAgainByTheNextSave)
{
    ProjectProfileStore store(clock());
    store.load();
    const QUuid id = store.addProject(folder("p")).project->id;
    QSignalSpy failed(&store, &ProjectProfileStore::writeFailed);

    // The profile's file name taken by a folder: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(profilePath(id)));
    ASSERT_TRUE(QDir().mkpath(profilePath(id)));
    EXPECT_EQ(store.setFavorite(id, "a.txt", false, true), ProjectSaveResult::Failed);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first().toString(), profilePath(id));
    EXPECT_EQ(pinnedPaths(store.favoriteFiles(id)), QStringList{"a.txt"}) << "the change holds in memory";
    EXPECT_TRUE(logMentions("projects.profile.save"));

    // Once the disk lets it, the next change writes the earlier one too.
    ASSERT_TRUE(QDir(profilePath(id)).removeRecursively());
    EXPECT_EQ(store.addExclusion(id, "vendor"), ProjectSaveResult::Saved);
    const auto reloaded = ProjectProfileFiles::loadProjects();
    ASSERT_EQ(reloaded.profiles.size(), 1);
    EXPECT_EQ(pinnedPaths(reloaded.profiles[0].favoriteFiles), QStringList{"a.txt"});
    EXPECT_EQ(reloaded.profiles[0].excludedPaths, QStringList{"vendor"});
}

TEST_F(ProjectStoreTest, LoadingSkipsWhatCannotBeReadAndRebuildsALostIndex)
{
    ProjectProfileStore first(clock());
    first.load();
    const QUuid a = first.addProject(folder("a")).project->id;
    m_now = m_now.addSecs(1);
    const QUuid b = first.addProject(folder("b")).project->id;
    first.setFavorite(a, "one.txt", false, true);
    first.setFavorite(a, "two.txt", false, true);
    first.waitForWalks();

    // One damaged favourite costs only itself.
    QJsonObject profileA = readObject(profilePath(a));
    QJsonArray favourites = profileA.value("favoriteFiles").toArray();
    QJsonObject damaged = favourites[0].toObject();
    damaged.remove("id");
    favourites[0] = damaged;
    profileA.insert("favoriteFiles", favourites);
    writeTreeFile(m_folder, QFileInfo(profilePath(a)).fileName(), QJsonDocument(profileA).toJson());
    // One damaged summary costs only its project.
    QJsonObject index = readObject(m_folder + "/projects.json");
    QJsonArray summaries = index.value("projects").toArray();
    QJsonObject summary = summaries[1].toObject();
    summary.remove("name");
    summaries[1] = summary;
    index.insert("projects", summaries);
    writeTreeFile(m_folder, "projects.json", QJsonDocument(index).toJson());
    {
        ProjectProfileStore store(clock());
        store.load();
        ASSERT_EQ(store.projects().size(), 1);
        EXPECT_EQ(store.projects()[0].id, a);
        EXPECT_EQ(pinnedPaths(store.favoriteFiles(a)), QStringList{"two.txt"});
        EXPECT_EQ(store.activeProjectId(), a) << "the active id named the skipped project";
        EXPECT_TRUE(logMentions("projects.profile.favorites.load"));
        EXPECT_TRUE(logMentions("projects.index.load"));
        store.waitForWalks();
    }

    // An index that cannot be read is kept aside and rebuilt from the profiles.
    writeTreeFile(m_folder, "projects.json", "{ not json");
    ProjectProfileStore store(clock());
    store.load();
    ASSERT_EQ(store.projects().size(), 2);
    EXPECT_EQ(store.projects()[0].id, a);
    EXPECT_EQ(store.projects()[1].id, b);
    EXPECT_EQ(store.activeProjectId(), a);
    EXPECT_TRUE(QFile::exists(m_folder + "/projects.json.unreadable"));
    store.waitForWalks();
}

TEST_F(ProjectStoreTest, AnOlderWalkNeverReplacesANewerTreeAndADeletedProjectStaysDeleted)
{
    // Each walk waits for its own gate and returns a tree naming its turn;
    // a walk takes the walk function set when it was started.
    struct Walks {
        std::vector<std::shared_ptr<qrv::test::HandlerGate>> gates;
        std::atomic_int started{0};
    };
    auto walks = std::make_shared<Walks>();
    for (int i = 0; i < 6; ++i)
        walks->gates.push_back(std::make_shared<qrv::test::HandlerGate>());
    ProjectProfileStore store(clock());
    // Opens every gate before the store waits for its walks, also when an
    // assertion ends the test early.
    struct OpenAll {
        std::shared_ptr<Walks> walks;
        ~OpenAll()
        {
            for (auto& gate : walks->gates)
                gate->open();
        }
    } openAll{walks};
    const auto walkNumber = [&](int turn) {
        store.setWalkFunction([walks, turn](const QString&, qsizetype, const std::atomic_bool*) {
            ++walks->started;
            walks->gates[size_t(turn)]->waitOpen();
            ProjectFileTreeWalk::Result result;
            result.tree = {
                ProjectFileNode{QString("walk%1").arg(turn), QString("walk%1").arg(turn), false, std::nullopt}};
            return result;
        });
    };
    store.load();
    walkNumber(0);
    const QUuid id = store.addProject(folder("p")).project->id; // walk 0
    walkNumber(9);
    store.startIndexing(id); // a walk runs: no second one
    walkNumber(1);
    store.startIndexing(id, IndexStart::Forced); // walk 1
    const auto settle = [&] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };

    walks->gates[1]->open();
    const QDeadlineTimer deadline(30'000);
    while (!store.snapshot(id) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(store.snapshot(id));
    EXPECT_EQ(nodeNames(store.snapshot(id)->tree), QStringList{"walk1"});
    EXPECT_FALSE(store.isIndexing(id)) << "the newest walk has ended";
    walks->gates[0]->open();
    store.waitForWalks();
    settle();
    EXPECT_EQ(nodeNames(store.snapshot(id)->tree), QStringList{"walk1"}) << "the older walk is thrown away";

    // A walk that ends after its project was deleted brings nothing back.
    walkNumber(2);
    store.startIndexing(id, IndexStart::Forced); // walk 2
    store.deleteProject(id);
    walks->gates[2]->open();
    store.waitForWalks();
    settle();
    EXPECT_FALSE(store.snapshot(id));
    EXPECT_FALSE(store.isIndexing(id));
    EXPECT_EQ(walks->started.load(), 3);
}

TEST_F(ProjectStoreTest, AWalkThatReachesTheNodeCapIsKeptAndLogged)
{
    for (int i = 0; i < 10; ++i)
        writeTreeFile(folder("big"), QString("f%1.txt").arg(i));
    ProjectProfileStore store(clock());
    store.setNodeCap(4);
    store.load();
    const QUuid id = store.addProject(m_root.path() + "/big").project->id;
    waitUntilIndexed(store, id);
    ASSERT_TRUE(store.snapshot(id));
    EXPECT_TRUE(store.snapshot(id)->reachedNodeCap);
    EXPECT_EQ(store.fileTree(id).size(), 4);
    EXPECT_TRUE(logMentions("projects.index.node_cap"));
}

TEST_F(ProjectStoreTest, AVanishedRootIsIndexedAsMissingAndTheTimerWalksOnlyTheActiveProject)
{
    ProjectProfileStore store(clock());
    // The roots the walks went through, in the order they were walked.
    struct Walked {
        std::mutex mutex;
        QStringList roots;
        QStringList take()
        {
            std::lock_guard lock(mutex);
            return std::exchange(roots, {});
        }
    };
    const auto walked = std::make_shared<Walked>();
    store.setWalkFunction([walked](const QString& root, qsizetype cap, const std::atomic_bool* cancelled) {
        {
            std::lock_guard lock(walked->mutex);
            walked->roots << root;
        }
        return ProjectFileTreeWalk::walk(root, cap, cancelled);
    });
    store.load();
    EXPECT_TRUE(store.isRefreshTimerRunning());
    EXPECT_EQ(store.refreshInterval(), std::chrono::minutes(10));
    store.refreshActiveProjectIndex(); // a tick with nothing active walks nothing
    store.waitForWalks();
    EXPECT_EQ(walked->take(), QStringList{});

    const QUuid gone = store.addProject(folder("gone")).project->id;
    waitUntilIndexed(store, gone);
    const QUuid other = store.addProject(folder("other")).project->id;
    waitUntilIndexed(store, other);
    ASSERT_TRUE(QDir(m_root.path() + "/gone").removeRecursively());
    store.setActiveProject(gone);
    waitUntilIndexed(store, gone);
    EXPECT_EQ(store.snapshot(gone)->rootStatus, ProjectRootStatus::Missing);
    EXPECT_TRUE(store.fileTree(gone).isEmpty());
    EXPECT_FALSE(store.isIndexing(gone)) << "an empty tree starts no new walk";

    // The timer, its ticks now a millisecond apart, walks the active project
    // again and again and never the other one.
    const quint64 goneGeneration = store.snapshot(gone)->generation;
    const quint64 otherGeneration = store.snapshot(other)->generation;
    walked->take();
    store.setRefreshInterval(std::chrono::milliseconds(1));
    QStringList ticks;
    const QDeadlineTimer deadline(30'000);
    while (ticks.size() < 3 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ticks += walked->take();
    }
    store.setRefreshInterval(ProjectProfileStore::kRefreshInterval);
    store.waitForWalks();
    waitUntilIndexed(store, gone);
    ticks += walked->take();
    ASSERT_GE(ticks.size(), 3) << "the timer walked nothing";
    ticks.removeDuplicates();
    EXPECT_EQ(ticks, QStringList{m_root.path() + "/gone"});
    EXPECT_GT(store.snapshot(gone)->generation, goneGeneration);
    EXPECT_EQ(store.snapshot(other)->generation, otherGeneration);
}
