// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qrv {

// Whether the per-application rules name where the hotkeys do not work, or
// the only places where they do. Stored by its raw value.
enum class HotkeyAppActivationMode {
    allExceptSelected, // "allExceptSelected": everywhere but the rules with isBlocked
    selectedOnly,      // "selectedOnly": only in the rules with isEnabled
};

inline constexpr std::array<HotkeyAppActivationMode, 2> kAllHotkeyAppActivationModes{
    HotkeyAppActivationMode::allExceptSelected, HotkeyAppActivationMode::selectedOnly};

QString rawValue(HotkeyAppActivationMode mode);

// Exact match of a raw value; nothing otherwise (the reader picks its default).
std::optional<HotkeyAppActivationMode> hotkeyAppActivationModeFromRawValue(QStringView raw);

} // namespace qrv
