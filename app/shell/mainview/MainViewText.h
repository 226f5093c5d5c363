// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationCoordinator.h"

#include <QString>

#include <optional>

namespace qrv {

// The widest a run of a wrapping caption of the main window with no place to
// break may be: a name in it (a device's, a model's) gives way in its middle
// rather than widen the window.
inline constexpr int kLongestCaptionRunWidth = 360;

// A string of the main window in the interface language of this moment.
inline QString mainViewText(const AppSettings& settings, const char* key)
{
    return localizedString(QString::fromLatin1(key), settings.interfaceLanguage());
}

// Why the selected engine cannot record now (no key, no installed model), as
// the coordinator last found it: the model states are not refreshed here.
inline std::optional<QString> mainViewEngineMessage(DictationCoordinator& coordinator, const AppSettings& settings)
{
    return coordinator.engineAvailabilityMessage(settings.transcriptionEngine(), false);
}

} // namespace qrv
