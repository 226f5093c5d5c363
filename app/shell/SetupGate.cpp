// SPDX-License-Identifier: MIT
#include "shell/SetupGate.h"

#include "core/AppPaths.h"

namespace qrv::SetupGate {

bool isSetupDone()
{
    const auto settings = AppPaths::openSettings();
    bool ok = false;
    const int version = settings->value(kSetupCompletedVersionKey, 0).toInt(&ok);
    return ok && version >= 1;
}

} // namespace qrv::SetupGate
