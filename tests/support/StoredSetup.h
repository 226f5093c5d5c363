// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppPaths.h"
#include "shell/SetupGate.h"

namespace qrv::test {

// Writes whether the setup was finished into the preferences file, as a
// finished (or never finished) setup leaves it before the app starts.
inline void storeSetupDone(bool done)
{
    const auto store = AppPaths::openSettings();
    store->setValue(SetupGate::kSetupCompletedVersionKey, done ? 1 : 0);
    store->sync();
}

} // namespace qrv::test
