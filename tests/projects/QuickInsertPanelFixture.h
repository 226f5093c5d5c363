// SPDX-License-Identifier: MIT
#pragma once

// The quick-insert panel over a real project store in the test's temporary
// home, with a small project of real files, its walk finished; picks are
// recorded as "name:<path>" or "path:<path>". Motion is reduced, so that the
// panel's logic is checked on end states; the animation tests turn it back
// on themselves.

#include "core/AppPaths.h"
#include "core/Localizer.h"
#include "platform/DesktopFileManager.h"
#include "projects/ProjectProfileFiles.h"
#include "projects/ProjectProfileStore.h"
#include "projects/QuickInsertPanelPlacement.h"
#include "projects/ui/QuickInsertPanelPresenter.h"
#include "projects/ui/QuickInsertPanelView.h"
#include "support/ProjectTrees.h"
#include "widgets/Motion.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qrv::test {

class QuickInsertPanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        motion::setReduced(true);
        QCursor::setPos(0, 0);
        QDir(ProjectProfileFiles::storageDirectory()).removeRecursively();
        AppPaths::openSettings()->remove("projectQuickInsertPanelFrame");
        root = m_rootDir.path() + "/demo";
        for (const char* path : {"README.md", "docs/readme-old.txt", "docs/guide.md", "src/thread.c", "src/app/main.c",
                                 "reader/notes.txt", "Makefile", "отчёты/привет.md"})
            writeTreeFile(root, path);
        store.load();
        id = store.addProject(root).project->id;
        waitIndexed();
    }
    void TearDown() override
    {
        presenter.close();
        store.waitForWalks();
        motion::setReduced(false);
    }
    void waitIndexed()
    {
        const QDeadlineTimer deadline(30'000);
        while (store.isIndexing(id) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
    void show(InterfaceLanguage language = InterfaceLanguage::english)
    {
        presenter.show(language, [this](const PinnedProjectFile& file, bool full) {
            picks << (full ? "path:" : "name:") + file.relativePath;
        });
        QCoreApplication::processEvents();
    }
    KeyEvent typed(const QString& text)
    {
        KeyEvent event;
        event.keyCode = 0;
        event.text = text;
        return event;
    }
    KeyEvent key(qint64 code)
    {
        KeyEvent event;
        event.keyCode = code;
        return event;
    }
    // The paths (tooltips) of the rows built now, in list order.
    QStringList listRows()
    {
        QStringList out;
        for (QWidget* row : presenter.view()->listRows())
            out << row->toolTip();
        return out;
    }
    template <typename Row>
    QList<Row*> rows()
    {
        QList<Row*> out;
        for (QWidget* widget : presenter.view()->listRows()) {
            if (auto* row = qobject_cast<Row*>(widget))
                out << row;
        }
        return out;
    }

    RawTemporaryDir m_rootDir; // a test adds a name that is not UTF-8
    QString root;
    ProjectProfileStore store;
    DesktopFileManager fileManager;
    QuickInsertPanelPresenter presenter{store, fileManager, nullptr};
    QUuid id;
    QStringList picks;
};

} // namespace qrv::test
