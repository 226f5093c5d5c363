// SPDX-License-Identifier: MIT
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>

#include <QtGlobal>

namespace qrv {

namespace {
// Errors are counted per trap; traps are used on the main thread only.
int g_trappedErrors = 0;

int recordError(Display*, XErrorEvent*)
{
    ++g_trappedErrors;
    return 0;
}
} // namespace

X11Connection::X11Connection(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : name.constData());
}

X11Connection::~X11Connection()
{
    if (m_display)
        XCloseDisplay(m_display);
}

unsigned long X11Connection::atom(const char* name) const
{
    return m_display ? XInternAtom(m_display, name, False) : None;
}

X11ErrorTrap::X11ErrorTrap(XDisplayHandle* display) : m_display(display)
{
    XSync(m_display, False);
    g_trappedErrors = 0;
    m_previous = reinterpret_cast<void*>(XSetErrorHandler(recordError));
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

bool X11ErrorTrap::failed()
{
    XSync(m_display, False);
    return g_trappedErrors > 0;
}

bool isWaylandOnlySession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace qrv
