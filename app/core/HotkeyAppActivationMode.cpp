// SPDX-License-Identifier: MIT
#include "core/HotkeyAppActivationMode.h"

namespace qrv {

QString rawValue(HotkeyAppActivationMode mode)
{
    switch (mode) {
    case HotkeyAppActivationMode::allExceptSelected:
        return QStringLiteral("allExceptSelected");
    case HotkeyAppActivationMode::selectedOnly:
        return QStringLiteral("selectedOnly");
    }
    return {};
}

std::optional<HotkeyAppActivationMode> hotkeyAppActivationModeFromRawValue(QStringView raw)
{
    for (HotkeyAppActivationMode mode : kAllHotkeyAppActivationModes) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace qrv
