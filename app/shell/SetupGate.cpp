// SPDX-License-Identifier: MIT
#include "shell/SetupGate.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"

namespace qrv {

SetupGate::SetupGate(std::function<void()> showSetup) : m_showSetup(std::move(showSetup)) {}

bool SetupGate::isSetupDone() const
{
    const auto settings = AppPaths::openSettings();
    bool ok = false;
    const int version = settings->value(kSetupCompletedVersionKey, 0).toInt(&ok);
    return ok && version >= 1;
}

bool SetupGate::showUnlessSetupPending(const std::function<void()>& show) const
{
    if (!isSetupDone()) {
        showSetup();
        return false;
    }
    show();
    return true;
}

void SetupGate::showSetup() const
{
    if (m_showSetup)
        m_showSetup();
}

void SetupGate::markSetupDone(AppSettings& settings)
{
    {
        const auto store = AppPaths::openSettings();
        store->setValue(kSetupCompletedVersionKey, 1);
        store->sync();
    }
    settings.setHasSeenPermissionsOnboarding(true);
}

} // namespace qrv
