// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

// The key-code and modifier-flag vocabulary in which hotkeys are stored.
// Stored hotkeys (and their migrations) use these numbers, whatever the window
// system; backends translate their own key identities to and from them
// (x11/X11KeyCodes.h for X11). Codes are positional: they name a physical key
// of a US keyboard, not the character it produces.
namespace qrv::vk {

// Modifier-flag bits. A stored hotkey keeps only these four.
inline constexpr quint64 kCommandFlag = 0x100000; // Super on Linux
inline constexpr quint64 kShiftFlag = 0x20000;
inline constexpr quint64 kOptionFlag = 0x80000; // Alt on Linux
inline constexpr quint64 kControlFlag = 0x40000;
inline constexpr quint64 kAllModifierFlags = kCommandFlag | kShiftFlag | kOptionFlag | kControlFlag;

// Side-specific modifier keys.
inline constexpr qint64 kRightCommand = 54;
inline constexpr qint64 kLeftCommand = 55;
inline constexpr qint64 kLeftShift = 56;
inline constexpr qint64 kCapsLock = 57; // a lock key, not a side-specific modifier
inline constexpr qint64 kLeftOption = 58;
inline constexpr qint64 kLeftControl = 59;
inline constexpr qint64 kRightShift = 60;
inline constexpr qint64 kRightOption = 61;
inline constexpr qint64 kRightControl = 62;
inline constexpr qint64 kFunction = 63;

// A few keys that the app refers to by name.
inline constexpr qint64 kA = 0;
inline constexpr qint64 kV = 9;
inline constexpr qint64 kReturn = 36;
inline constexpr qint64 kTab = 48;
inline constexpr qint64 kSpace = 49;
inline constexpr qint64 kEscape = 53;

// The modifier bit of a side-specific modifier key; nothing for any other
// code (Caps Lock included).
constexpr std::optional<quint64> modifierFlagForKeyCode(qint64 keyCode)
{
    switch (keyCode) {
    case kRightCommand:
    case kLeftCommand:
        return kCommandFlag;
    case kLeftShift:
    case kRightShift:
        return kShiftFlag;
    case kLeftOption:
    case kRightOption:
        return kOptionFlag;
    case kLeftControl:
    case kRightControl:
        return kControlFlag;
    default:
        return std::nullopt;
    }
}

} // namespace qrv::vk
