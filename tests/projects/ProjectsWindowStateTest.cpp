// SPDX-License-Identifier: MIT
// What the projects window does, without a screen, over a real project store
// and real folders: which project and file are selected as projects come and
// go, adding a folder that cannot be a project, the exclusion toggle of a
// file inside an excluded folder, and a failed write kept as the window's
// message until a later change is saved.
#include "projects/ProjectsWindowState.h"
#include "core/AppPaths.h"
#include "core/Localizer.h"
#include "platform/DesktopFileManager.h"
#include "projects/ProjectProfileFiles.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ProjectsFileDisplayMode.h"
#include "support/ProjectTrees.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using namespace qrv::test;

namespace {

QString english(const char* key)
{
    return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
}

class ProjectsWindowStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(ProjectProfileFiles::storageDirectory()).removeRecursively();
        AppPaths::openSettings()->remove(QLatin1String(ProjectsFileDisplayMode::kKey));
        ASSERT_TRUE(m_folders.isValid());
        store = std::make_unique<ProjectProfileStore>([this] { return now; });
        store->load();
        state = std::make_unique<ProjectsWindowState>(*store, fileManager, [] { return InterfaceLanguage::english; });
    }

    void TearDown() override
    {
        state.reset();
        store->waitForWalks();
    }

    QString makeFolder(const QString& name, const QStringList& files)
    {
        const QString root = m_folders.path() + QLatin1Char('/') + name;
        QDir().mkpath(root);
        for (const QString& file : files)
            writeTreeFile(root, file);
        return root;
    }

    QUuid addProject(const QString& root)
    {
        const auto added = store->addProject(root);
        EXPECT_TRUE(added.project.has_value());
        const QUuid id = added.project ? added.project->id : QUuid();
        EXPECT_TRUE(waitUntil([&] { return !store->isIndexing(id); }));
        QCoreApplication::processEvents();
        return id;
    }

    QTemporaryDir m_folders;
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(3, 0), QTimeZone::utc());
    std::unique_ptr<ProjectProfileStore> store;
    DesktopFileManager fileManager;
    std::unique_ptr<ProjectsWindowState> state;
};

} // namespace

TEST_F(ProjectsWindowStateTest, TheShownProjectFallsBackToTheActiveThenTheFirstAndFollowsRemovals)
{
    EXPECT_EQ(state->selectedProject(), std::nullopt);
    const QUuid a = addProject(makeFolder("alpha", {"README.md"}));
    const QUuid b = addProject(makeFolder("beta", {"notes.txt"}));
    const QUuid c = addProject(makeFolder("gamma", {"todo.txt"}));
    ASSERT_EQ(store->activeProjectId(), c);
    EXPECT_EQ(state->selectedProject()->id, c) << "nothing selected shows the active project";
    EXPECT_EQ(state->selectedProjectID(), std::nullopt);
    state->ensureSelection();
    EXPECT_EQ(state->selectedProjectID(), c);

    QSignalSpy changes(state.get(), &ProjectsWindowState::changed);
    QSignalSpy pathChanges(state.get(), &ProjectsWindowState::pathSelectionChanged);
    state->selectProject(a);
    state->selectPath(QStringLiteral("README.md"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(pathChanges.count(), 1) << "a file selection redraws only the selection";
    EXPECT_TRUE(state->hasPathSelection());
    ASSERT_TRUE(state->selectedNode().has_value());
    EXPECT_FALSE(state->selectedNode()->isDirectory);

    // Another project goes: the selection and the selected file stay.
    state->removeProject(b);
    EXPECT_EQ(state->selectedProjectID(), a);
    EXPECT_EQ(state->selectedRelativePath(), QString("README.md"));
    // The selected one goes: the active project is selected, the file cleared.
    state->removeProject(a);
    EXPECT_EQ(state->selectedProjectID(), c);
    EXPECT_EQ(state->selectedRelativePath(), std::nullopt);
    // A selection that names no project shows the first.
    const QUuid d = addProject(makeFolder("delta", {"d.txt"}));
    state->selectProject(QUuid::createUuid());
    EXPECT_EQ(state->selectedProject()->id, store->projects().first().id);
    state->removeProject(c);
    state->removeProject(d);
    EXPECT_EQ(state->selectedProject(), std::nullopt);
    EXPECT_FALSE(state->hasPathSelection());
}

TEST_F(ProjectsWindowStateTest, AFolderThatCannotBeAProjectIsExplainedAndChangesNothing)
{
    const QUuid a = addProject(makeFolder("alpha", {"README.md"}));
    state->selectProject(a);
    const QString missing = m_folders.path() + QStringLiteral("/missing");
    state->addProject(missing);
    EXPECT_EQ(state->errorMessage(), english("projects.error.folder_missing").arg(missing));
    EXPECT_EQ(store->projects().size(), 1);
    EXPECT_EQ(state->selectedProjectID(), a);

    const QString beta = makeFolder("beta", {"notes.txt"});
    state->addProject(beta);
    EXPECT_TRUE(state->errorMessage().isEmpty()) << "a project added clears the message";
    ASSERT_TRUE(state->selectedProject().has_value());
    EXPECT_EQ(state->selectedProject()->rootPath, beta);
}

TEST_F(ProjectsWindowStateTest, IncludingAFileInsideAnExcludedFolderIncludesTheFolder)
{
    const QUuid a = addProject(makeFolder("alpha", {"src/main.c", "src/app/view.c", "README.md"}));
    state->selectProject(a);
    state->toggleExclusion(QStringLiteral("src"));
    ASSERT_TRUE(store->isExcluded(a, QStringLiteral("src/app/view.c")).has_value());
    state->selectPath(QStringLiteral("src/app/view.c"));
    EXPECT_TRUE(state->isSelectedPathExcluded());
    state->toggleExclusionOfSelection();
    EXPECT_FALSE(store->isExcluded(a, QStringLiteral("src")).has_value());
    EXPECT_FALSE(state->isSelectedPathExcluded());

    // Folders are never favourites; a selected file toggles.
    state->selectPath(QStringLiteral("src"));
    state->toggleFavoriteOfSelection();
    EXPECT_TRUE(store->favoriteFiles(a).isEmpty());
    state->selectPath(QStringLiteral("README.md"));
    state->toggleFavoriteOfSelection();
    EXPECT_TRUE(state->isSelectedPathFavorite());
    state->removeFavorite(QStringLiteral("README.md"));
    EXPECT_FALSE(state->isSelectedPathFavorite());
}

TEST_F(ProjectsWindowStateTest, AFailedWriteIsTheMessageUntilALaterChangeIsSaved)
{
    const QUuid a = addProject(makeFolder("alpha", {"README.md", "Makefile"}));
    state->selectProject(a);
    const QString profile = ProjectProfileFiles::storageDirectory() + "/" + store->project(a)->profileFileName();
    // The profile's file name taken by a folder: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(profile));
    ASSERT_TRUE(QDir().mkpath(profile));

    QSignalSpy messages(state.get(), &ProjectsWindowState::errorMessageChanged);
    state->toggleFavorite(QStringLiteral("README.md"), false);
    EXPECT_EQ(state->errorMessage(), english("projects.error.save_failed").arg(profile));
    EXPECT_GE(messages.count(), 1);
    state->selectPath(QStringLiteral("README.md"));
    state->setFileDisplayMode(ProjectsWindowState::Mode::Favorites);
    EXPECT_FALSE(state->errorMessage().isEmpty()) << "changes that write nothing leave the message up";
    EXPECT_EQ(ProjectsFileDisplayMode::load(), ProjectsWindowState::Mode::Favorites);

    ASSERT_TRUE(QDir(profile).removeRecursively());
    state->toggleFavorite(QStringLiteral("Makefile"), false);
    EXPECT_TRUE(state->errorMessage().isEmpty());
    EXPECT_EQ(ProjectProfileFiles::loadProjects().profiles.at(0).favoriteFiles.size(), 2);
}
