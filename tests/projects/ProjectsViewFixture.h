// SPDX-License-Identifier: MIT
#pragma once

// The projects window over a real project store in the test's temporary
// home, real folder trees, the real desktop file manager client and a
// scripted folder chooser. Motion is reduced, so that the window's logic is
// checked on end states; the animation tests turn it back on themselves.

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "platform/DesktopFileManager.h"
#include "projects/ProjectProfileFiles.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ProjectsFileDisplayMode.h"
#include "projects/ui/ProjectFavoriteFileRow.h"
#include "projects/ui/ProjectFileList.h"
#include "projects/ui/ProjectFileTreeRow.h"
#include "projects/ui/ProjectListRow.h"
#include "projects/ui/ProjectsEmptyState.h"
#include "projects/ui/ProjectsHeaderButton.h"
#include "projects/ui/ProjectsView.h"
#include "support/FakeFolderChooser.h"
#include "support/ProjectTrees.h"
#include "support/TestUtil.h"
#include "widgets/Motion.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace qrv::test {

class ProjectsViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        motion::setReduced(true);
        QCursor::setPos(0, 0); // no hover look
        QDir(ProjectProfileFiles::storageDirectory()).removeRecursively();
        AppPaths::openSettings()->remove(QLatin1String(ProjectsFileDisplayMode::kKey));
        ASSERT_TRUE(m_folders.isValid());
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        store = std::make_unique<ProjectProfileStore>([this] { return now; });
        store->load();
    }

    void TearDown() override
    {
        view.reset();
        store->waitForWalks();
        motion::setReduced(false);
    }

    // A folder below the test's folder holding `files` (relative paths).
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
        waitIndexed(id);
        return id;
    }

    void waitIndexed(const QUuid& id)
    {
        EXPECT_TRUE(waitUntil([&] { return !store->isIndexing(id); }));
        QCoreApplication::processEvents();
    }

    // The view on screen at the size its window opens at.
    void showView()
    {
        view = std::make_unique<ProjectsView>(ProjectsView::Parts{*settings, *store, fileManager, chooser});
        view->resize(920, 620);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
        QCoreApplication::processEvents();
    }

    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), settings->interfaceLanguage());
    }

    ProjectFileList& files() const { return *view->fileList(); }
    ProjectFileTreeRow* treeRow(const QString& path) const { return view->fileList()->treeRow(path); }

    QStringList shownTree() const
    {
        QStringList out;
        for (ProjectFileTreeRow* row : files().treeRows())
            out << row->relativePath();
        return out;
    }

    QStringList shownFavorites() const
    {
        QStringList out;
        for (ProjectFavoriteFileRow* row : files().favoriteRows())
            out << row->relativePath();
        return out;
    }

    // Clicks a row's name (left of its star).
    static void clickName(QWidget* row)
    {
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_folders;
    // The store's clock: profiles' update times.
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(3, 0), QTimeZone::utc());
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ProjectProfileStore> store;
    DesktopFileManager fileManager;
    FakeFolderChooser chooser;
    std::unique_ptr<ProjectsView> view;
};

} // namespace qrv::test
