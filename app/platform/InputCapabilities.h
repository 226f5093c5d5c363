// SPDX-License-Identifier: MIT
#pragma once

namespace qrv {

// The session the keyboard is reached through, which says why a capability
// is missing when it is.
enum class InputSession {
    x11,         // an X server answers; a missing capability is a missing extension
    waylandOnly, // a Wayland session that offers no X11
    noDisplay,   // no X server answers
};

// What the desktop session lets the app do with the keyboard: the Linux
// meaning of the Accessibility and Input Monitoring permissions.
struct InputCapabilities {
    bool canInjectInput = false; // synthetic key presses can be sent (XTest)
    bool canObserveKeys = false; // session-wide key events can be read (XInput2 >= 2.0, not Wayland-only)
    InputSession session = InputSession::x11;
};

} // namespace qrv
