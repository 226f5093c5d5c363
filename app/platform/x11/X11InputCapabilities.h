// SPDX-License-Identifier: MIT
#pragma once

#include "platform/InputCapabilities.h"

#include <QString>

namespace qrv {

// Asks the X server what it offers: XTest for synthetic input, XInput2 (at
// least 2.0) for session-wide key events. With no X display (a Wayland-only
// session, or none at all) both are false. Blocks until the server answered.
InputCapabilities probeX11InputCapabilities(const QString& displayName = {});

} // namespace qrv
