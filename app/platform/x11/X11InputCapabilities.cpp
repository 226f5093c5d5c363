// SPDX-License-Identifier: MIT
#include "platform/x11/X11InputCapabilities.h"

#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace qrv {

InputCapabilities probeX11InputCapabilities(const QString& displayName)
{
    InputCapabilities capabilities;
    if (displayName.isEmpty() && isWaylandOnlySession()) {
        capabilities.session = InputSession::waylandOnly;
        return capabilities;
    }
    X11Connection connection(displayName);
    if (!connection.isOpen()) {
        capabilities.session = InputSession::noDisplay;
        return capabilities;
    }
    Display* display = connection.display();

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    capabilities.canInjectInput = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);

    int opcode = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) {
        int xiMajor = 2, xiMinor = 0;
        capabilities.canObserveKeys = XIQueryVersion(display, &xiMajor, &xiMinor) == Success && xiMajor >= 2;
    }
    return capabilities;
}

} // namespace qrv
