// SPDX-License-Identifier: MIT
#include "shell/SetupGate.h"

#include "onboarding/SetupRecord.h"

namespace qrv {

SetupGate::SetupGate(std::function<void()> showSetup) : m_showSetup(std::move(showSetup)) {}

bool SetupGate::isSetupDone() const
{
    return SetupRecord::isSetupCompleted();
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
    SetupRecord::recordSetupCompleted(settings);
}

} // namespace qrv
