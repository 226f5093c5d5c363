// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplications.h"
#include "platform/x11/X11Connection.h"

#include <QtGlobal>

#include <functional>

namespace qrv {

// The running applications by EWMH: the windows of _NET_CLIENT_LIST, oldest
// first. A window is a regular application when its type is NORMAL (or it
// has no type and is not transient) and it is not skip-taskbar. Our own
// windows are left out. The application id comes from `resolveAppId` (the
// frontmost-window tracker's rules, so that rules and the frontmost
// application use the same ids); the name from the desktop entry of that id,
// else the WM_CLASS class. Main thread.
class X11RunningApplications final : public RunningApplications {
public:
    using AppIdResolver = std::function<QString(quint64 windowId)>;

    explicit X11RunningApplications(AppIdResolver resolveAppId, const QString& displayName = {});

    QList<RunningApplication> list() override;

private:
    X11Connection m_connection;
    AppIdResolver m_resolveAppId;
};

} // namespace qrv
