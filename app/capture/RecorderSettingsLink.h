// SPDX-License-Identifier: MIT
#pragma once

namespace qrv {

class AppSettings;
class AudioRecorder;

// Hands the user's microphone gain to the recorder now and after every
// change, on the main thread. The recorder keeps it in an atomic that its
// audio thread reads per block, so that thread never touches the
// preferences. Lasts as long as both objects do.
void linkMicrophoneGain(AudioRecorder& recorder, const AppSettings& settings);

} // namespace qrv
