// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// The pages of the settings window. The raw values are the stored and
// passed-around names ("general", "speechRecognition", ...).
enum class SettingsPage { general, speechRecognition, microphone, hotkeys, projects, developer };

QString settingsPageRawValue(SettingsPage page);

} // namespace qrv
