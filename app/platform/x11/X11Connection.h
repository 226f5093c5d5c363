// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Xlib stays out of headers: its macros (Bool, Status) break Qt headers.
struct _XDisplay;
union _XEvent;

namespace qrv {

using XDisplayHandle = _XDisplay;

// An Xlib connection of our own to the display in $DISPLAY (or the given
// one), closed when the object goes. Calls on it block until the server
// answered; use it from the main thread only.
class X11Connection final {
public:
    explicit X11Connection(const QString& displayName = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    XDisplayHandle* display() const { return m_display; }
    bool isOpen() const { return m_display != nullptr; }
    unsigned long atom(const char* name) const;

private:
    XDisplayHandle* m_display = nullptr;
};

// Catches X protocol errors of the calls made while it lives (instead of
// Xlib's default, which ends the process) and tells whether one happened.
// The previous handler is put back when the trap goes.
class X11ErrorTrap final {
public:
    explicit X11ErrorTrap(XDisplayHandle* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to process everything sent so far, then reports.
    bool failed();

private:
    XDisplayHandle* m_display;
    void* m_previous = nullptr;
};

// Whether the session offers only Wayland (a Wayland display and no X one).
bool isWaylandOnlySession();

} // namespace qrv
