// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/QuickInsertPanelPlacement.h"

#include <QWidget>

class QToolButton;

namespace qrv {

class ProjectProfileStore;
class ProjectQuickInsertSearchState;
class QuickInsertSearchField;

// The quick-insert panel's header row: a drag handle that moves the panel,
// the project menu (the active project's name; its menu lists every project
// and makes the chosen one active), the search field (a click opens the
// search) and the switch between the folder tree and the favourites.
// Presses on its empty background are left to the panel behind it. Main
// thread only.
class QuickInsertPanelHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertPanelHeader)
public:
    using DisplayMode = QuickInsertPanelPlacement::DisplayMode;

    QuickInsertPanelHeader(ProjectProfileStore& store, ProjectQuickInsertSearchState& search,
                           InterfaceLanguage language, QWidget* parent = nullptr);

    // Shows the projects, the search text and `mode` as they are now.
    void refresh(DisplayMode mode);

    QToolButton* projectMenuButton() const { return m_projectButton; }
    QuickInsertSearchField* searchField() const { return m_searchField; }
    QToolButton* treeModeButton() const { return m_treeButton; }
    QToolButton* favoritesModeButton() const { return m_favoritesButton; }

signals:
    // A mode's button was switched on, or the shown mode's pressed again.
    void displayModeChosen(DisplayMode mode);

private:
    QString text(const char* key) const;

    ProjectProfileStore& m_store;
    ProjectQuickInsertSearchState& m_search;
    InterfaceLanguage m_language;
    DisplayMode m_shownMode = DisplayMode::Tree;
    QToolButton* m_projectButton = nullptr;
    QuickInsertSearchField* m_searchField = nullptr;
    QToolButton* m_treeButton = nullptr;
    QToolButton* m_favoritesButton = nullptr;
};

} // namespace qrv
