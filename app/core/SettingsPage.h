// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace qrv {

// The pages of the settings window. The raw values are the stored and
// passed-around names ("general", "speechRecognition", ...).
enum class SettingsPage { general, speechRecognition, microphone, hotkeys, projects, developer };

QString settingsPageRawValue(SettingsPage page);
// The page of a raw value; none for anything else.
std::optional<SettingsPage> settingsPageFromRawValue(const QString& rawValue);

} // namespace qrv
