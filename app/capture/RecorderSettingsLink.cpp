// SPDX-License-Identifier: MIT
#include "capture/RecorderSettingsLink.h"

#include "capture/AudioRecorder.h"
#include "core/AppSettings.h"

namespace qrv {

void linkMicrophoneGain(AudioRecorder& recorder, const AppSettings& settings)
{
    // The change signal may carry a value before its clamp; the value kept
    // for the audio side is always the clamped one.
    recorder.setMicrophoneGain(settings.microphoneGainForAudioThread());
    QObject::connect(&settings, &AppSettings::microphoneGainChanged, &recorder,
                     [&recorder, &settings] { recorder.setMicrophoneGain(settings.microphoneGainForAudioThread()); });
}

} // namespace qrv
