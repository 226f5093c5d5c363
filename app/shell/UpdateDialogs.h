// SPDX-License-Identifier: MIT
#pragma once

#include "shell/AppUpdater.h"

namespace qrv {

class AppSettings;

// The window of a check the user started: it says at once that the check is
// under way, over the window the user clicked in, then in place its outcome:
// an update offered (update now opens the download page), nothing newer, or
// the check failed. A click while it is open raises it. Texts are looked up
// in the interface language when shown.
namespace UpdateDialogs {
AppUpdater::UserDriver userDriver(AppSettings& settings);
} // namespace UpdateDialogs

} // namespace qrv
