// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ProjectProfile.h"
#include "projects/ProjectsFileDisplayMode.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QScrollArea;

namespace qrv {

class LazyRowColumn;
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
// switches. What the rows ask for it passes on by its signals, naming the
// row's path. A rebuild keeps the scroll position, and a tree row whose path
// was excluded or included again since the last rebuild eases to its new
// look from the one shown before.
//
// A row's widgets are built only while the row is in view, so a project of
// 50,000 files with every folder expanded costs what the rows on screen
// cost. Main thread only.
class ProjectFileList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectFileList)
public:
    using Mode = ProjectsFileDisplayMode::Mode;

    explicit ProjectFileList(ProjectProfileStore& store, QWidget* parent = nullptr);

    void rebuild(const std::optional<ProjectProfile>& project, Mode mode, const QSet<QString>& expandedNodeIDs,
                 const std::optional<QString>& selectedPath, InterfaceLanguage language);
    // Moves the selection highlight without building the rows again.
    void setSelectedPath(const std::optional<QString>& selectedPath);

    // For tests and screenshots: the rows built now (those in view), in list order.
    QList<ProjectFileTreeRow*> treeRows() const;
    QList<ProjectFavoriteFileRow*> favoriteRows() const;
    ProjectFileTreeRow* treeRow(const QString& relativePath) const;
    ProjectFavoriteFileRow* favoriteRow(const QString& relativePath) const;
    // The placeholder shown instead of rows; null while rows show.
    ProjectsEmptyState* emptyState() const { return m_emptyState; }
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    void selectRequested(const QString& relativePath);
    void expansionToggleRequested(const QString& nodeID);
    void favoriteToggleRequested(const QString& relativePath, bool isDirectory);
    void exclusionToggleRequested(const QString& relativePath);
    void showNodeRequested(const QString& relativePath, bool isDirectory);
    void removeFavoriteRequested(const QString& relativePath);
    void showFavoriteRequested(const QString& relativePath);

private:
    enum class RowKind { Folder, File, Favorite };
    // The height of every row of the kind, measured once on a row built for it.
    int rowHeight(RowKind kind, InterfaceLanguage language);
    QWidget* makeTreeRow(const ProjectFileNode& node, int depth, const ProjectProfile& project,
                         const QSet<QString>& favorites, const QSet<QString>& expanded, InterfaceLanguage language,
                         QWidget* parent);
    QWidget* makeFavoriteRow(const QString& relativePath, const ProjectProfile& project, InterfaceLanguage language,
                             QWidget* parent);
    void addFavoriteRows(const ProjectProfile& project, InterfaceLanguage language);
    void addTree(const ProjectProfile& project, const QSet<QString>& expanded, InterfaceLanguage language);
    void showEmptyState(const QString& symbol, const QString& title, const QString& subtitle = QString());

    ProjectProfileStore& m_store;
    QScrollArea* m_scroll;
    QWidget* m_host = nullptr;
    LazyRowColumn* m_rows = nullptr; // null while a placeholder shows
    std::array<int, 3> m_rowHeights{};
    std::optional<QString> m_selectedPath;
    ProjectsEmptyState* m_emptyState = nullptr;
    // Whether each tree row on screen before the last rebuild was dimmed,
    // and for which project; taken by the new row of the same path.
    QHash<QString, bool> m_shownDimming;
    std::optional<QUuid> m_shownProject;
};

} // namespace qrv
