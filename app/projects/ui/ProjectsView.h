// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ProjectFileNode.h"
#include "projects/ProjectProfile.h"
#include "projects/ProjectsFileDisplayMode.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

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
enum class ProjectSaveResult;

// The content of the projects window. On the left, the add button and the
// registered projects, the active one marked; on the right, the selected
// project's files as a folder tree or as its favourites, under a header row
// with the exclusion and favourite toggles for the selected file, the
// refresh of the file index, the tree/favourites switch and "set active".
//
// The window keeps only view state: the selected project and file and the
// expanded folders (by path, so they survive new file indexes and project
// switches) live as long as the view; the display mode is kept in the
// settings file. Everything else is read from and changed through the
// project store, which this view observes, so a change made elsewhere (the
// quick-insert panel) shows at once. A write the store could not make is
// shown in the window until a later change of this window is saved.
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

    // ---- selection
    // The project the right pane shows: the selected one, else the active
    // one, else the first; a selection that names no project falls back to
    // the first project. Nothing without projects.
    std::optional<ProjectProfile> selectedProject() const;
    std::optional<QUuid> selectedProjectID() const { return m_selectedProjectID; }
    const std::optional<QString>& selectedRelativePath() const { return m_selectedRelativePath; }
    const QSet<QString>& expandedNodeIDs() const { return m_expandedNodeIDs; }
    // Fixes the selection on the selected, else active, else first project
    // (run when the view first comes on screen).
    void ensureSelection();
    void selectProject(const QUuid& id);
    void selectPath(const QString& relativePath);
    void toggleExpansion(const QString& nodeID);

    // ---- project actions
    // Asks for a folder, registers it (or finds it registered) and selects it.
    // A cancelled chooser changes nothing; a folder that cannot be a project
    // is explained in the window.
    void chooseFolder();
    // Removes the project; when it was the selected one, the selection moves
    // to the active project (else the first) and the selected file is cleared.
    void removeProject(const QUuid& id);
    void refreshIndex(const QUuid& id);
    void setActiveProject(const QUuid& id);

    // ---- files
    Mode fileDisplayMode() const { return m_displayMode; }
    void setFileDisplayMode(Mode mode);
    bool hasPathSelection() const;
    // The selected path's node in the selected project's current tree.
    std::optional<ProjectFileNode> selectedNode() const;
    bool isSelectedPathFavorite() const;
    bool isSelectedPathExcluded() const;
    // Includes the path again when an exclusion covers it (removing that
    // exclusion, which may be a parent folder's), else excludes it.
    void toggleExclusion(const QString& relativePath);
    void toggleExclusionOfSelection();
    // A selected file only; folders are never favourites.
    void toggleFavoriteOfSelection();
    void toggleFavorite(const QString& relativePath, bool isDirectory);
    void removeFavorite(const QString& relativePath);
    // A folder is opened in the file manager when it still is a folder at
    // this moment (else it is only revealed); a file is revealed.
    void showNodeInFileManager(const QString& relativePath, bool isDirectory);
    void showFavoriteInFileManager(const QString& relativePath);

    // The message of the last failure the window shows; empty when none.
    QString errorMessage() const;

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
    void retranslate();
    void selectionChanged();
    void afterChange(ProjectSaveResult result);
    void showError(const QString& message);
    QString text(const char* key) const;
    InterfaceLanguage language() const;

    Parts m_parts;
    std::optional<QUuid> m_selectedProjectID;
    std::optional<QString> m_selectedRelativePath;
    QSet<QString> m_expandedNodeIDs;
    Mode m_displayMode;
    QString m_error;
    bool m_shownOnce = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    bool m_refreshPending = false;
    int m_writeFailures = 0; // the store's failed writes seen so far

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
