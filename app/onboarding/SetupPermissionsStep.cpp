// SPDX-License-Identifier: MIT
#include "onboarding/SetupPermissionsStep.h"

#include "permissions/PermissionsService.h"

namespace qrv {

SetupPermissionsStep::SetupPermissionsStep(PermissionsService& permissions, QObject* parent)
    : QObject(parent), m_permissions(permissions), m_wasMet(permissions.allPermissionsGranted())
{
    for (auto signal :
         {&PermissionsService::accessibilityGrantedChanged, &PermissionsService::inputMonitoringGrantedChanged})
        connect(&m_permissions, signal, this, &SetupPermissionsStep::readingCame);
    connect(&m_permissions, &PermissionsService::microphoneAuthorizationStatusChanged, this,
            &SetupPermissionsStep::readingCame);
}

bool SetupPermissionsStep::isMet() const
{
    return m_permissions.allPermissionsGranted();
}

void SetupPermissionsStep::recheck()
{
    m_permissions.refresh();
}

void SetupPermissionsStep::readingCame()
{
    const bool met = isMet();
    const bool nowGranted = met && !m_wasMet;
    m_wasMet = met;
    emit changed();
    if (nowGranted)
        emit granted();
}

} // namespace qrv

#include "moc_SetupPermissionsStep.cpp"
