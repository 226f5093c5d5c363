// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WindowDesktops.h"
#include "platform/x11/X11Connection.h"

namespace qrv {

// Sets the EWMH desktop of a window to "all" (_NET_WM_DESKTOP = 0xFFFFFFFF),
// on a connection of its own: the property for a window not yet mapped, a
// client message to the root window for a mapped one.
class X11WindowDesktops final : public WindowDesktops {
public:
    explicit X11WindowDesktops(const QString& displayName = {});

    bool showOnAllDesktops(quint64 windowId) override;

private:
    X11Connection m_connection;
};

} // namespace qrv
