// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ApplicationWindow.h"

#include <optional>

namespace qrv {

// Knows which application is in front and can bring a remembered one back.
//
// Contract: frontmostApplication() gives the active window of another
// process; while one of our own windows is active it gives the last active
// window that was not ours. isRunning() tells whether the window still
// exists. activate() asks the window manager to make the window active and
// returns false when the request could not be sent (the window is gone);
// isActive() tells when it took effect.
// Main thread only.
class ActiveWindowTracker {
public:
    virtual ~ActiveWindowTracker() = default;
    virtual std::optional<ApplicationWindow> frontmostApplication() = 0;
    virtual bool isRunning(const ApplicationWindow& window) = 0;
    virtual bool activate(const ApplicationWindow& window) = 0;
    // Whether `window` is the active window now (activation happens some
    // time after activate() asked for it).
    virtual bool isActive(const ApplicationWindow& window)
    {
        const std::optional<ApplicationWindow> front = frontmostApplication();
        return front && front->windowId == window.windowId;
    }
};

} // namespace qrv
