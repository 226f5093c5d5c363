// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ProjectFileNode.h"
#include "projects/ProjectProfile.h"
#include "projects/ProjectsFileDisplayMode.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qrv {

class DesktopFileManager;
class ProjectProfileStore;
enum class ProjectSaveResult;

// What the projects window does, without its widgets: the selected project
// and file, the expanded folders (by path, so they survive new file indexes
// and project switches), the display mode kept in the settings file, the
// message of the last failed write, and the changes the window makes
// through the project store. ProjectsView draws it and hands it what the
// user does; the store stays the one place the projects live, so a change
// made elsewhere (the quick-insert panel) shows at once.
//
// A write the store could not make is kept as the error message until a
// later change of this window is saved. Main thread only; everything handed
// in outlives it.
class ProjectsWindowState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectsWindowState)
public:
    using Mode = ProjectsFileDisplayMode::Mode;

    // `language` gives the interface language of the error messages.
    ProjectsWindowState(ProjectProfileStore& store, DesktopFileManager& fileManager,
                        std::function<InterfaceLanguage()> language, QObject* parent = nullptr);
    ~ProjectsWindowState() override;

    // ---- selection
    // The project the right pane shows: the selected one, else the active
    // one, else the first; a selection that names no project falls back to
    // the first project. Nothing without projects.
    std::optional<ProjectProfile> selectedProject() const;
    std::optional<QUuid> selectedProjectID() const { return m_selectedProjectID; }
    const std::optional<QString>& selectedRelativePath() const { return m_selectedRelativePath; }
    const QSet<QString>& expandedNodeIDs() const { return m_expandedNodeIDs; }
    // Fixes the selection on the selected, else active, else first project
    // (run when the window first comes on screen).
    void ensureSelection();
    void selectProject(const QUuid& id);
    void selectPath(const QString& relativePath);
    void toggleExpansion(const QString& nodeID);

    // ---- project actions
    // Registers the folder (or finds it registered) and selects it; a folder
    // that cannot be a project is explained in the error message.
    void addProject(const QString& folder);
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

    // The message of the last failure; empty when none.
    const QString& errorMessage() const { return m_error; }

signals:
    // The selected project, or what the store holds for it, changed:
    // everything shown is drawn again.
    void changed();
    // Only the selected file changed.
    void pathSelectionChanged();
    // The folders expanded, or the display mode, changed: the file list is
    // drawn again (and the header, for the mode).
    void expansionChanged();
    void displayModeChanged();
    void errorMessageChanged();

private:
    void afterChange(ProjectSaveResult result);
    void setError(const QString& message);

    ProjectProfileStore& m_store;
    DesktopFileManager& m_fileManager;
    std::function<InterfaceLanguage()> m_language;
    std::optional<QUuid> m_selectedProjectID;
    std::optional<QString> m_selectedRelativePath;
    QSet<QString> m_expandedNodeIDs;
    Mode m_displayMode;
    QString m_error;
    int m_writeFailures = 0; // the store's failed writes seen so far
};

} // namespace qrv
