// SPDX-License-Identifier: MIT
#include "onboarding/SetupRecord.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"

namespace qrv::SetupRecord {

bool isSetupCompleted()
{
    const auto store = AppPaths::openSettings();
    bool ok = false;
    const int version = store->value(kSetupCompletedVersionKey, 0).toInt(&ok);
    return ok && version >= kSetupVersion;
}

void recordLicenseAcceptance(const QDateTime& now)
{
    const auto store = AppPaths::openSettings();
    store->setValue(kLicenseAcceptedVersionKey, kLicenseVersion);
    if (!store->contains(kLicenseAcceptedAtKey))
        store->setValue(kLicenseAcceptedAtKey, now.toUTC().toString(Qt::ISODateWithMs));
    store->sync();
}

void recordSetupCompleted(AppSettings& settings)
{
    {
        const auto store = AppPaths::openSettings();
        bool ok = false;
        const int stored = store->value(kSetupCompletedVersionKey, 0).toInt(&ok);
        if (!ok || stored < kSetupVersion)
            store->setValue(kSetupCompletedVersionKey, kSetupVersion);
        store->sync();
    }
    settings.setHasSeenPermissionsOnboarding(true);
}

} // namespace qrv::SetupRecord
