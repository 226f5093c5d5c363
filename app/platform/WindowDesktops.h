// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace qrv {

// Which virtual desktops a top-level window of ours appears on.
//
// Contract: showOnAllDesktops() asks the window manager to show the window
// (a native window id, QWidget::winId()) on every desktop, so that it stays
// in sight whichever desktop the user switches to; it works for a window
// that is not mapped yet as well as for a shown one. It returns false when
// no display is reachable, the id is 0, or the request could not be sent;
// the window then simply stays on its own desktop. Main thread only.
class WindowDesktops {
public:
    virtual ~WindowDesktops() = default;
    virtual bool showOnAllDesktops(quint64 windowId) = 0;
};

} // namespace qrv
