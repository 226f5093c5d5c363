// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace qrv::X11ClipboardOwnership {

// The name of the display Qt is connected to, for a connection of one's
// own to the same display.
QByteArray displayName();

// Whether a window of this application's own X connection (the one Qt uses)
// owns the CLIPBOARD selection right now. Asks the server; main thread.
bool ownedByUs();

// Brings Qt's idea of the X server time up to date. Qt claims the clipboard
// with the time of the last event it saw; when another client took the
// clipboard later than that, the server ignores the claim. A property change
// on a window of ours makes the server send a PropertyNotify with its current
// time, which Qt takes over. Waits (running the event loop, at most one
// second) until that event has passed through Qt.
void refreshServerTime();

} // namespace qrv::X11ClipboardOwnership
