// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace qrv {

// Asks the window manager to show a top-level window of ours on every
// desktop (EWMH _NET_WM_DESKTOP = 0xFFFFFFFF), for windows that must stay in
// sight whichever desktop the user switches to. False when no X display is
// reachable or the request could not be sent. Main thread only.
bool showWindowOnAllDesktops(quint64 windowId);

} // namespace qrv
