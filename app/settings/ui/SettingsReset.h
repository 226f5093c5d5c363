// SPDX-License-Identifier: MIT
#pragma once

namespace qrv {

class AppSettings;
class TranslationModelStore;
class LocalWhisperService;
class TranscriptionFilterStore;
class TranscriptionHistoryStore;
class WhisperModelStore;

// The full reset of the settings window, once the user has confirmed it. It
// goes through each store instead of around it, so nothing they hold in
// memory comes back at their next save and no file is left without its
// entry:
// 1. the running model downloads are cancelled (their partial files go);
// 2. the history forgets every item and deletes its recordings;
// 3. the exclusion rules go back to the built-in set and are written;
// 4. the preferences are cleared and take their defaults; the stores that
//    registered with AppSettings::registerResetParticipant (the OpenAI key,
//    and any other store of the app, such as a queue of reports waiting to
//    be sent) forget their data there;
// 5. the on-device engine selects this machine's default model again.
// Downloaded models, project files and the diagnostics log stay.
// Main thread only.
class SettingsReset final {
public:
    struct Parts {
        AppSettings& settings;
        TranscriptionHistoryStore& history;
        TranscriptionFilterStore& rules;
        WhisperModelStore& whisperModels;
        LocalWhisperService& whisperService;
        TranslationModelStore& translation;
    };

    explicit SettingsReset(Parts parts) : m_parts(parts) {}

    void run();

private:
    Parts m_parts;
};

} // namespace qrv
