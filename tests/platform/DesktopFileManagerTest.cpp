// SPDX-License-Identifier: MIT
#include "platform/DesktopFileManager.h"

#include "support/ProjectTrees.h"
#include "support/RecordingFileManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QString uri(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Waits for the manager's answer to the last call.
DesktopFileManager::Route waitForRoute(QSignalSpy& spy)
{
    if (spy.isEmpty())
        spy.wait(60'000);
    if (spy.isEmpty())
        return DesktopFileManager::Route::Failed;
    return spy.takeFirst().at(1).value<DesktopFileManager::Route>();
}

QStringList waitForLines(const qrv::test::RecordingXdgOpen& xdg, qsizetype count)
{
    // xdg-open runs detached; its record shows up shortly after.
    const QDeadlineTimer deadline(10'000);
    while (xdg.calls().size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return xdg.calls();
}

} // namespace

TEST(DesktopFileManager, AskTheDesktopServiceToRevealFilesAndOpenOnlyRealFolders)
{
    qRegisterMetaType<DesktopFileManager::Route>();
    qrv::test::RecordingFileManager service;
    ASSERT_TRUE(service.registerOnBus());
    QTemporaryDir root;
    qrv::test::writeTreeFile(root.path(), "src/main.c");
    qrv::test::writeTreeFile(root.path(), "was-a-folder");
    DesktopFileManager manager;
    QSignalSpy finished(&manager, &DesktopFileManager::finished);

    manager.reveal(root.path() + "/src/main.c");
    EXPECT_EQ(waitForRoute(finished), DesktopFileManager::Route::FileManagerService);
    manager.openFolder(root.path() + "/src");
    EXPECT_EQ(waitForRoute(finished), DesktopFileManager::Route::FileManagerService);
    // A folder of a stale index that is a file now, or gone, is revealed, not opened.
    manager.openFolder(root.path() + "/was-a-folder");
    EXPECT_EQ(waitForRoute(finished), DesktopFileManager::Route::FileManagerService);
    manager.openFolder(root.path() + "/gone");
    EXPECT_EQ(waitForRoute(finished), DesktopFileManager::Route::FileManagerService);

    EXPECT_EQ(service.calls,
              (QStringList{"ShowItems " + uri(root.path() + "/src/main.c"), "ShowFolders " + uri(root.path() + "/src"),
                           "ShowItems " + uri(root.path() + "/was-a-folder"),
                           "ShowItems " + uri(root.path() + "/gone")}));
}

TEST(DesktopFileManager, WithoutTheServiceOnlyFoldersAreHandedToXdgOpen)
{
    qRegisterMetaType<DesktopFileManager::Route>();
    qrv::test::RecordingXdgOpen xdg;
    QTemporaryDir root;
    qrv::test::writeTreeFile(root.path(), "tools/run.sh", "#!/bin/sh\n");
    DesktopFileManager manager;
    QSignalSpy finished(&manager, &DesktopFileManager::finished);

    manager.openFolder(root.path() + "/tools");
    EXPECT_EQ(waitForRoute(finished), DesktopFileManager::Route::XdgOpen);
    // A script where a folder used to be: its folder is shown, the script never started.
    manager.openFolder(root.path() + "/tools/run.sh");
    EXPECT_EQ(waitForRoute(finished), DesktopFileManager::Route::XdgOpen);
    manager.reveal(root.path() + "/tools/run.sh");
    EXPECT_EQ(waitForRoute(finished), DesktopFileManager::Route::XdgOpen);

    EXPECT_EQ(waitForLines(xdg, 3),
              (QStringList{root.path() + "/tools", root.path() + "/tools", root.path() + "/tools"}));
}
