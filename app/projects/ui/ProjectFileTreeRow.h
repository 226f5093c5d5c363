// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ProjectFileNode.h"
#include "projects/ui/ProjectFileRowBase.h"

#include <memory>

class QMenu;
class QToolButton;

namespace qrv {

// One line of the projects window's folder tree, indented 18 px per level:
// a chevron that expands or collapses a folder (an empty spacer for a file),
// the item's symbol and name, and for a file a star that adds it to or
// removes it from the favourites. A click on the name asks for the item to be
// selected, a double click also to expand or collapse a folder. The context
// menu asks to show the item in the file manager and to exclude it (or
// include it again). The row reports each of these by a signal.
// Folders are never offered as favourites. Hover, selection and exclusion
// ease in and out over 0.14 s, the star's emphasis with them.
class ProjectFileTreeRow final : public ProjectFileRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectFileTreeRow)
public:
    static constexpr int kIndentPerLevel = 18;

    enum class Expansion { Collapsed, Expanded };
    enum class Favorite { No, Yes };

    ProjectFileTreeRow(const ProjectFileNode& node, int depth, Expansion expansion, Favorite favorite,
                       Exclusion exclusion, InterfaceLanguage language, QWidget* parent = nullptr);
    ~ProjectFileTreeRow() override;

    bool isDirectory() const { return m_isDirectory; }
    int depth() const { return m_depth; }
    bool isExpanded() const { return m_expansion == Expansion::Expanded; }
    bool isFavorite() const { return m_favorite == Favorite::Yes; }
    QString name() const { return m_name; }
    QToolButton* chevron() const { return m_chevron; }
    // Nothing for a folder.
    QToolButton* star() const { return m_star; }
    // The star's opacity: full while hovered, selected or a favourite.
    double starOpacity() const;
    // The star's opacity as drawn now, while hover and selection ease.
    double drawnStarOpacity() const;

    // "Show in file manager", then "Exclude" or "Include again".
    std::unique_ptr<QMenu> makeContextMenu();

signals:
    void expansionToggleRequested();
    void favoriteToggleRequested();
    void exclusionToggleRequested();
    void showInFileManagerRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void emphasisChanged() override;

private:
    QString m_name;
    bool m_isDirectory;
    int m_depth;
    Expansion m_expansion;
    Favorite m_favorite;
    InterfaceLanguage m_language;
    QToolButton* m_chevron = nullptr;
    QToolButton* m_star = nullptr;
};

} // namespace qrv
