// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ProjectsWindowState.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qrv {

class AppSettings;
class DesktopFileManager;
class FolderChooser;
class ProjectFileList;
class ProjectListRow;
class ProjectsHeaderButton;
class ProjectProfileStore;
class ProjectsEmptyState;

// The content of the projects window. On the left, the add button and the
// registered projects, the active one marked; on the right, the selected
// project's files as a folder tree or as its favourites, under a header row
// with the exclusion and favourite toggles for the selected file, the
// refresh of the file index, the tree/favourites switch and "set active".
//
// It draws its ProjectsWindowState (the selection, the expanded folders, the
// display mode, the last failed write) and hands it what the user does; the
// projects themselves are read from the project store, which this view
// observes, so a change made elsewhere (the quick-insert panel) shows at
// once. It asks for the folder of a new project itself.
//
// Main thread only; everything handed in outlives the view.
class ProjectsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectsView)
public:
    using Mode = ProjectsFileDisplayMode::Mode;

    struct Parts {
        AppSettings& settings;
        ProjectProfileStore& store;
        DesktopFileManager& fileManager;
        FolderChooser& folderChooser;
    };

    explicit ProjectsView(Parts parts, QWidget* parent = nullptr);
    ~ProjectsView() override;

    ProjectsWindowState& state() { return *m_state; }
    const ProjectsWindowState& state() const { return *m_state; }

    // Asks for a folder and adds it as a project (or selects it when it is
    // one already). A cancelled chooser changes nothing.
    void chooseFolder();

    // For tests and screenshots.
    QPushButton* addButton() const { return m_addButton; }
    QList<ProjectListRow*> projectRows() const { return m_projectRows; }
    ProjectListRow* projectRow(const QUuid& id) const;
    ProjectsEmptyState* sidebarEmptyState() const { return m_sidebarEmptyState; }
    ProjectsHeaderButton* exclusionButton() const { return m_exclusionButton; }
    ProjectsHeaderButton* favoriteButton() const { return m_favoriteButton; }
    ProjectsHeaderButton* refreshButton() const { return m_refreshButton; }
    QToolButton* treeModeButton() const { return m_treeButton; }
    QToolButton* favoritesModeButton() const { return m_favoritesButton; }
    ProjectsHeaderButton* setActiveButton() const { return m_setActiveButton; }
    QLabel* titleLabel() const { return m_title; }
    ProjectFileList* fileList() const { return m_fileList; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildRightPane();
    QWidget* buildModeSwitch();
    // Rebuilds everything shown from the store and the view state; a change
    // the store announces during the rebuild runs it once more.
    void refresh();
    void refreshSidebar();
    void refreshHeader();
    // Where the header row is too narrow for every label, the refresh, then
    // the favourite, then the exclusion button show their symbol only.
    void fitHeader();
    void refreshFileList();
    // Follows the shown project's folder: when it goes away or comes back
    // while the window is open, the folder is read again, so the tree and
    // the "folder is gone" message follow it without a press of Refresh.
    void watchShownFolder();
    void shownFolderChanged();
    void retranslate();
    void showError();
    QString text(const char* key) const;
    InterfaceLanguage language() const;

    Parts m_parts;
    ProjectsWindowState* m_state;
    QFileSystemWatcher* m_folderWatcher;
    QString m_watchedFolder;
    bool m_watchedFolderExists = false;
    bool m_shownOnce = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    bool m_refreshPending = false;

    QPushButton* m_addButton = nullptr;
    QVBoxLayout* m_sidebarLayout = nullptr;
    QScrollArea* m_sidebarScroll = nullptr;
    ProjectsEmptyState* m_sidebarEmptyState = nullptr;
    QList<ProjectListRow*> m_projectRows;
    QLabel* m_title = nullptr;
    ProjectsHeaderButton* m_exclusionButton = nullptr;
    ProjectsHeaderButton* m_favoriteButton = nullptr;
    ProjectsHeaderButton* m_refreshButton = nullptr;
    QToolButton* m_treeButton = nullptr;
    QToolButton* m_favoritesButton = nullptr;
    QWidget* m_modeSwitch = nullptr;
    ProjectsHeaderButton* m_setActiveButton = nullptr;
    QLabel* m_errorLine = nullptr;
    ProjectFileList* m_fileList = nullptr;
};

} // namespace qrv
