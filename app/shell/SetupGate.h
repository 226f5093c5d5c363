// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv::SetupGate {

inline const QString kSetupCompletedVersionKey = QStringLiteral("setupCompletedVersion");
inline const QString kHasSeenPermissionsOnboardingKey = QStringLiteral("hasSeenPermissionsOnboarding");

// Setup counts as done when the stored "setupCompletedVersion" is 1 or more
// (absent reads 0). Read from the settings file at every call: nothing caches it.
bool isSetupDone();

} // namespace qrv::SetupGate
