// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/QuickInsertPanel.h"
#include "projects/ProjectQuickInsertSearchState.h"
#include "projects/QuickInsertExpansionState.h"
#include "projects/ui/QuickInsertPanelWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

namespace qrv {

class DesktopFileManager;
class ProjectProfileStore;
class QuickInsertPanelView;
class WindowDesktops;

// Shows and closes the one quick-insert panel window and keeps its frame:
// for the rest of the run in memory, across launches in the settings file.
// The first showing of a launch uses the stored frame, moved and cut into
// the primary screen's available area; with none stored the panel opens at
// 640 × 460, centred. Where the panel stands aside for the main window is
// not stored: the frame the user chose stays for the next showing and
// launch. A showing while the panel is up keeps the same window
// and gives it new content. The search state and the expanded folders live
// here, outside the window; closing resets the search.
//
// Main thread only.
class QuickInsertPanelPresenter final : public QObject, public QuickInsertPanel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertPanelPresenter)
public:
    // `desktops` (may be null) puts the panel on every virtual desktop.
    QuickInsertPanelPresenter(ProjectProfileStore& store, DesktopFileManager& fileManager, WindowDesktops* desktops,
                              QObject* parent = nullptr);
    ~QuickInsertPanelPresenter() override;

    bool hasActiveProject() const override;
    void show(InterfaceLanguage language, SelectionHandler onSelect) override;
    void close() override;
    bool isShowing() const override;
    bool handleSearchKeyDown(const KeyEvent& event) override;
    bool handleEscape() override;

    ProjectQuickInsertSearchState& searchState() { return m_search; }
    QuickInsertExpansionState& expansionState() { return m_expansion; }
    QuickInsertPanelWindow* window() const { return m_window; }
    QuickInsertPanelView* view() const;
    std::optional<QRect> rememberedFrame() const { return m_rememberedFrame; }
    // The frame of another window of the app (the main window, when shown)
    // that the panel and it should not cover each other: the panel opens
    // clear of it, and moves out of its way when it appears.
    void setKeepClearOf(std::function<std::optional<QRect>()> frame) { m_keepClearOf = std::move(frame); }
    // That window has appeared or come to the front: a shown panel moves
    // out of its way where the screen has room, and comes over it where it
    // has none (the panel is what the user works in while it shows). The
    // focus stays where it is.
    void keepClearOfOtherWindow();

signals:
    // The panel appeared or went away.
    void showingChanged(bool showing);

private:
    // Sets and returns the frame the panel is to have.
    QRect restoreFrame();
    // `frame` moved clear of `other`, noted as the panel's own placement
    // when it differs.
    QRect placeClearOf(const QRect& frame, const QRect& other, const QRect& visible);
    void frameChanged(const QRect& frame);

    ProjectProfileStore& m_store;
    DesktopFileManager& m_fileManager;
    WindowDesktops* m_desktops;
    ProjectQuickInsertSearchState m_search;
    QuickInsertExpansionState m_expansion;
    QPointer<QuickInsertPanelWindow> m_window;
    // Closed windows not yet deleted (deleteLater: close may run inside the
    // window's own handlers).
    QList<QPointer<QuickInsertPanelWindow>> m_closedWindows;
    // The frame the user chose (or the stored one), kept while the panel
    // stands aside for the main window: that place is never stored.
    std::optional<QRect> m_rememberedFrame;
    // Where the panel last moved out of the main window's way, until the
    // user moves or resizes it.
    std::optional<QRect> m_movedClear;
    std::function<std::optional<QRect>()> m_keepClearOf;
    bool m_placing = false;
};

} // namespace qrv
