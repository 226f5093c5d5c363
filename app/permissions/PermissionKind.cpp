// SPDX-License-Identifier: MIT
#include "permissions/PermissionKind.h"

#include "permissions/PermissionsService.h"

namespace qrv {

QString titleKey(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return QStringLiteral("accessibility");
    case PermissionKind::inputMonitoring:
        return QStringLiteral("input_monitoring");
    case PermissionKind::microphone:
        return QStringLiteral("microphone");
    }
    return {};
}

QString descriptionKey(PermissionKind kind)
{
    return titleKey(kind) + QStringLiteral("_description");
}

bool isPermissionGranted(const PermissionsService& permissions, PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return permissions.isAccessibilityGranted();
    case PermissionKind::inputMonitoring:
        return permissions.isInputMonitoringGranted();
    case PermissionKind::microphone:
        return permissions.microphoneAuthorizationStatus() == MicrophoneAuthorization::authorized;
    }
    return false;
}

void requestPermission(PermissionsService& permissions, PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        permissions.requestAccessibilityPermission();
        return;
    case PermissionKind::inputMonitoring:
        permissions.requestInputMonitoringPermission();
        return;
    case PermissionKind::microphone:
        permissions.requestMicrophonePermission();
        return;
    }
}

} // namespace qrv
