// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ProjectProfile.h"
#include "projects/ProjectsFileDisplayMode.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace qrv {

class ProjectFavoriteFileRow;
class ProjectFileTreeRow;
class ProjectProfileStore;
class ProjectsEmptyState;
struct ProjectFileNode;

// The file area of the projects window: the selected project's folder tree
// (the expanded folders' children shown below them) or its favourites, in a
// scroll view; or a placeholder when there is no project, no favourite, or
// the folder is still being read or cannot be read.
//
// It keeps no state: the view that owns it hands in the project, the mode,
// the expanded folders and the selected path at every rebuild, so expansion
// and selection, held by path, survive new file indexes and project
// switches. A rebuild keeps the scroll position. Main thread only.
class ProjectFileList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectFileList)
public:
    using Mode = ProjectsFileDisplayMode::Mode;

    struct Actions {
        std::function<void(const QString& relativePath)> select;
        std::function<void(const QString& nodeID)> toggleExpansion;
        std::function<void(const QString& relativePath, bool isDirectory)> toggleFavorite;
        std::function<void(const QString& relativePath)> toggleExclusion;
        std::function<void(const QString& relativePath, bool isDirectory)> showNode;
        std::function<void(const QString& relativePath)> removeFavorite;
        std::function<void(const QString& relativePath)> showFavorite;
    };

    ProjectFileList(ProjectProfileStore& store, Actions actions, QWidget* parent = nullptr);

    void rebuild(const std::optional<ProjectProfile>& project, Mode mode, const QSet<QString>& expandedNodeIDs,
                 const std::optional<QString>& selectedPath, InterfaceLanguage language);
    // Moves the selection highlight without building the rows again.
    void setSelectedPath(const std::optional<QString>& selectedPath);

    // For tests and screenshots.
    const QList<ProjectFileTreeRow*>& treeRows() const { return m_treeRows; }
    const QList<ProjectFavoriteFileRow*>& favoriteRows() const { return m_favoriteRows; }
    ProjectFileTreeRow* treeRow(const QString& relativePath) const;
    ProjectFavoriteFileRow* favoriteRow(const QString& relativePath) const;
    // The placeholder shown instead of rows; null while rows show.
    ProjectsEmptyState* emptyState() const { return m_emptyState; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void addTreeRows(const QList<ProjectFileNode>& nodes, int depth, const ProjectProfile& project,
                     const QSet<QString>& favorites, const QSet<QString>& expanded, InterfaceLanguage language);
    void addFavoriteRows(const ProjectProfile& project, InterfaceLanguage language);
    void addTree(const ProjectProfile& project, const QSet<QString>& expanded, InterfaceLanguage language);
    void showEmptyState(const QString& symbol, const QString& title, const QString& subtitle = QString());

    ProjectProfileStore& m_store;
    Actions m_actions;
    QScrollArea* m_scroll;
    QWidget* m_host = nullptr;
    QList<ProjectFileTreeRow*> m_treeRows;
    QList<ProjectFavoriteFileRow*> m_favoriteRows;
    ProjectsEmptyState* m_emptyState = nullptr;
};

} // namespace qrv
