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

QString missingReasonKey(const PermissionsService& permissions, PermissionKind kind)
{
    if (isPermissionGranted(permissions, kind))
        return {};
    if (kind == PermissionKind::microphone) {
        switch (permissions.microphoneAuthorizationStatus()) {
        case MicrophoneAuthorization::restricted:
            return QStringLiteral("permission.missing.no_sound_server");
        case MicrophoneAuthorization::denied:
            return QStringLiteral("permission.missing.input_refused");
        case MicrophoneAuthorization::noMicrophone:
            return QStringLiteral("permission.missing.no_microphone");
        case MicrophoneAuthorization::defaultInputIsMonitor:
            return QStringLiteral("permission.missing.default_input_is_monitor");
        case MicrophoneAuthorization::chosenMicrophoneMissing:
            // With no other microphone there is nothing to choose.
            return permissions.microphones().empty()
                       ? QStringLiteral("permission.missing.chosen_microphone_missing_none_other")
                       : QStringLiteral("permission.missing.chosen_microphone_missing");
        case MicrophoneAuthorization::serverNotAnswering:
            return QStringLiteral("permission.missing.sound_server_not_answering");
        case MicrophoneAuthorization::notDetermined:
        case MicrophoneAuthorization::authorized:
            break;
        }
        return QStringLiteral("permission.missing.not_checked");
    }
    switch (permissions.inputSession()) {
    case InputSession::waylandOnly:
        return QStringLiteral("permission.missing.wayland_only");
    case InputSession::noDisplay:
        return QStringLiteral("permission.missing.no_display");
    case InputSession::x11:
        break;
    }
    return kind == PermissionKind::accessibility ? QStringLiteral("permission.missing.no_xtest")
                                                 : QStringLiteral("permission.missing.no_xinput2");
}

QString grantedNoteKey(const PermissionsService& permissions, PermissionKind kind)
{
    if (kind != PermissionKind::microphone || !isPermissionGranted(permissions, kind)
        || permissions.missingMicrophone().isEmpty() || permissions.recordingMicrophone().isEmpty())
        return {};
    return QStringLiteral("permission.microphone.stands_in");
}

QString settingsPane(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return {};
    case PermissionKind::inputMonitoring:
        return PermissionsService::kInputMonitoringPane;
    case PermissionKind::microphone:
        return PermissionsService::kMicrophonePane;
    }
    return {};
}

QString openSettingsKey(PermissionKind kind)
{
    return kind == PermissionKind::microphone ? QStringLiteral("permission.open_sound_settings")
                                              : QStringLiteral("permission.open_keyboard_settings");
}

bool canChooseMicrophone(const PermissionsService& permissions, PermissionKind kind)
{
    if (kind != PermissionKind::microphone || permissions.microphones().empty())
        return false;
    const MicrophoneAuthorization status = permissions.microphoneAuthorizationStatus();
    return status == MicrophoneAuthorization::defaultInputIsMonitor
           || status == MicrophoneAuthorization::chosenMicrophoneMissing;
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
