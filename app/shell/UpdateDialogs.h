// SPDX-License-Identifier: MIT
#pragma once

#include "shell/AppUpdater.h"

namespace qrv {

class AppSettings;

// The dialogs of a check the user started: an update offered (update now
// opens the download page), nothing newer, or the check failed. Texts are
// looked up in the interface language when shown.
namespace UpdateDialogs {
AppUpdater::UserDriver userDriver(AppSettings& settings);
} // namespace UpdateDialogs

} // namespace qrv
