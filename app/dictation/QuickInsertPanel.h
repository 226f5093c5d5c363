// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "platform/KeyEventSource.h"
#include "projects/PinnedProjectFile.h"

#include <functional>

namespace qrv {

// The floating quick-insert panel as the dictation coordinator uses it: it
// shows the active project's files while a project-file dictation records
// and hands back the file the user picked, with whether the whole path
// (true) or the file name (false) is to be inserted.
class QuickInsertPanel {
public:
    using SelectionHandler = std::function<void(const PinnedProjectFile& file, bool insertPath)>;

    virtual ~QuickInsertPanel() = default;
    // Whether a project is active; without one a project-file dictation
    // shows no panel.
    virtual bool hasActiveProject() const = 0;
    // Shows the panel for the active project (closes it when there is none).
    virtual void show(InterfaceLanguage language, SelectionHandler onSelect) = 0;
    // Hides and releases the panel and resets its search.
    virtual void close() = 0;
    // Whether the panel is on screen.
    virtual bool isShowing() const = 0;
    // A key press offered by the global key route while the panel may take
    // typed keys; true when the panel's search consumed it (to be swallowed).
    virtual bool handleSearchKeyDown(const KeyEvent& event) = 0;
    // Escape while the panel shows: true when its search consumed it
    // (emptied its text or closed itself).
    virtual bool handleEscape() = 0;
};

} // namespace qrv
