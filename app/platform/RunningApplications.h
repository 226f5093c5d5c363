// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace qrv {

// An application with a window on the desktop.
struct RunningApplication {
    // The application id: its desktop-file id (without ".desktop") when one
    // can be found, else its WM_CLASS class. Empty when neither is known.
    QString appId;
    // The name to show: the desktop entry's name, else the WM_CLASS class.
    QString displayName;
    // A regular application: it has a normal window that shows in the task
    // bar (not a dock, panel, dialog-only or skip-taskbar window).
    bool isRegular = false;
    // The icon the window publishes (_NET_WM_ICON on X11), the size nearest
    // above 20 px when it has several; null when it has none.
    QImage icon = {};

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// Lists the running applications, in the order the desktop lists their
// windows (oldest first), one entry per window; main thread.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    virtual QList<RunningApplication> list() = 0;
};

} // namespace qrv
