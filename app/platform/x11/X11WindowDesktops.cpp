// SPDX-License-Identifier: MIT
#include "platform/x11/X11WindowDesktops.h"

#include "platform/x11/X11Connection.h"

// Xlib last: its macros clash with Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qrv {

X11WindowDesktops::X11WindowDesktops(const QString& displayName) : m_connection(displayName) {}

bool X11WindowDesktops::showOnAllDesktops(quint64 windowId)
{
    Display* display = m_connection.display();
    if (!display || windowId == 0)
        return false;
    X11ErrorTrap trap(display);
    const Atom desktopAtom = m_connection.atom("_NET_WM_DESKTOP");
    const unsigned long allDesktops = 0xFFFFFFFFUL;
    // The property covers a window not yet mapped; the message a mapped one.
    XChangeProperty(display, Window(windowId), desktopAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = Window(windowId);
    event.xclient.message_type = desktopAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(allDesktops);
    event.xclient.data.l[1] = 2; // sent by a pager-like tool
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return !trap.failed();
}

} // namespace qrv
