// SPDX-License-Identifier: MIT
#pragma once

namespace qrv {

// What the desktop session lets the app do with the keyboard: the Linux
// meaning of the Accessibility and Input Monitoring permissions.
struct InputCapabilities {
    bool canInjectInput = false;  // synthetic key presses can be sent (XTest)
    bool canObserveKeys = false;  // session-wide key events can be read (XInput2 >= 2.0, not Wayland-only)
};

} // namespace qrv
