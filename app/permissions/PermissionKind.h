// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>

namespace qrv {

class PermissionsService;

// The three things the app needs of the session, as the help window, the
// permissions sheet and the setup show them, one row each.
enum class PermissionKind {
    accessibility,   // synthetic input can be sent (the paste)
    inputMonitoring, // session-wide key events can be read (the hotkeys)
    microphone,      // a record stream opens
};

inline constexpr std::array<PermissionKind, 3> kAllPermissionKinds{PermissionKind::accessibility,
                                                                   PermissionKind::inputMonitoring,
                                                                   PermissionKind::microphone};

// "accessibility", "input_monitoring", "microphone".
QString titleKey(PermissionKind kind);
// The same with "_description".
QString descriptionKey(PermissionKind kind);

// Whether the service's last reading grants it; for the microphone only an
// authorised status counts.
bool isPermissionGranted(const PermissionsService& permissions, PermissionKind kind);

// Why it is missing on this session, and what the user can do, as the key
// of one short sentence ("permission.missing.…"); empty while granted. The
// sentence of a chosen microphone that is not connected takes its name
// (PermissionsService::missingMicrophone()) for "%1"; it offers another only
// when the server lists one.
QString missingReasonKey(const PermissionsService& permissions, PermissionKind kind);

// What a granted row still has to say, as a key: for the microphone, while
// the default input stands in for a chosen microphone that is not connected,
// which microphone records ("%1": PermissionsService::recordingMicrophone()).
// Empty otherwise.
QString grantedNoteKey(const PermissionsService& permissions, PermissionKind kind);

// The desktop settings that can help with it: the keyboard's for the
// hotkeys, the sound's for the microphone; empty for pasting, which no
// settings program turns on.
QString settingsPane(PermissionKind kind);
// The key of the button that opens settingsPane(kind), named by what it opens.
QString openSettingsKey(PermissionKind kind);

// Whether choosing one of the listed microphones is what the permission
// lacks: the microphone's, while the system default replays the speakers or
// the chosen microphone is not connected, and the server lists another.
bool canChooseMicrophone(const PermissionsService& permissions, PermissionKind kind);

// Asks for it the way the app always does: Accessibility and the microphone
// through their own requests, Input Monitoring through the request that
// also opens the desktop's keyboard settings (or the help on permissions).
void requestPermission(PermissionsService& permissions, PermissionKind kind);

} // namespace qrv
