// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

namespace qrv {

class ActiveWindowTracker;
class AppSettings;
class AudioRecorder;
class Clipboard;
class DictationHost;
class DictationWiring;
class LocalTranslationService;
class LocalWhisperService;
class OpenAIKeyStorage;
class PermissionsService;
class SoundEffectPlayer;
class SoundPlayer;
class SoundServerWatch;
class TranscriptionFilterStore;
class TranscriptionHistoryStore;
class TranslationModelStore;
class WhisperModelStore;
class WindowHost;

// The app-wide services, one of each for the process: the watch of the sound
// server and the recorder on it, the on-device models and the recognition service over them,
// the local translation models and the translation service over them, the
// sounds, the clipboard, the frontmost window of the desktop, the history and
// filter stores, and the host that keeps the app's windows. The app's root
// makes one and hands its parts by reference to the dictation and to the
// windows; nothing else makes these.
//
// The on-device model stored in the settings starts loading in the
// background from the start; the recorder's buffers follow the user's gain.
// Main thread only; `settings` outlives it.
class AppServices final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppServices)
public:
    explicit AppServices(AppSettings& settings, QObject* parent = nullptr);
    // The history's queued writes finish here.
    ~AppServices() override;

    // The dictation coordinator and its parts over these services. The
    // wiring must go before the services it was made from.
    std::unique_ptr<DictationWiring> makeDictation(OpenAIKeyStorage& openAIKey, DictationHost& host,
                                                   PermissionsService& permissions);

    // The app's one watch of the sound server: the recorder's device list
    // (and through it the level meter) and the permission monitor's
    // microphone reading follow it.
    SoundServerWatch& soundServer() { return *m_soundServer; }
    AudioRecorder& recorder() { return *m_recorder; }
    // The on-device models on disk (the windows show their states).
    WhisperModelStore& whisperModels() { return *m_whisperModels; }
    // On-device recognition (the windows select its model).
    LocalWhisperService& whisperService() { return *m_whisper; }
    // The local translation models on disk (the windows show their states).
    TranslationModelStore& translationModels() { return *m_translationModels; }
    // Translation with the installed local models (the dictation's).
    LocalTranslationService& localTranslationService() { return *m_localTranslation; }
    // The short sounds of the dictation and the settings' volume previews.
    SoundPlayer& sounds();
    Clipboard& clipboard() { return *m_clipboard; }
    ActiveWindowTracker& windowTracker() { return *m_windowTracker; }
    TranscriptionHistoryStore& history() { return *m_history; }
    // The rules of the words and phrases taken out of recognised text, read
    // from their file when first asked for (the settings window).
    TranscriptionFilterStore& filters();
    // Where the app's windows beside the main window are kept.
    WindowHost& windows() { return *m_windows; }

private:
    AppSettings& m_settings;
    std::unique_ptr<TranscriptionHistoryStore> m_history;
    std::unique_ptr<TranscriptionFilterStore> m_filters;
    std::unique_ptr<SoundServerWatch> m_soundServer; // outlives the recorder that follows it
    std::unique_ptr<AudioRecorder> m_recorder;
    // The store outlives the service that follows it.
    std::unique_ptr<WhisperModelStore> m_whisperModels;
    std::unique_ptr<LocalWhisperService> m_whisper;
    std::unique_ptr<TranslationModelStore> m_translationModels;
    std::unique_ptr<LocalTranslationService> m_localTranslation;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<ActiveWindowTracker> m_windowTracker;
    std::unique_ptr<SoundEffectPlayer> m_sounds;
    std::unique_ptr<WindowHost> m_windows;
};

} // namespace qrv
