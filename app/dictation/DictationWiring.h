// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/WatchedRecording.h"

#include <QObject>

#include <memory>

namespace qrv {

class ActiveWindowTracker;
class AppSettings;
class DictationCoordinator;
class AudioRecorder;
class AudioRecorderSession;
class ContinueDictationPrompt;
class HistoryActions;
class RecordingWatchers;
class TranscriptionHistoryStore;
class Clipboard;
class DictationClock;
class DictationHost;
class LLMCorrector;
class LocalTranslationService;
class LocalWhisperService;
class OpenAIKeyStorage;
class OpenAIWhisperService;
class PasteInjector;
class PermissionsService;
class SoundEffectPlayer;
class SoundPlayer;
class TranslationService;
class AppDictationServices;
class WhisperModelStore;

// The dictation coordinator with the app's real services: the recorder on
// the sound server, cloud recognition, the AI correction client, both
// translation engines, the clipboard, the paste shortcut and the frontmost
// window of this desktop. The app shell creates one and keeps it for the
// run; what the dictation asks of the app around it (toasts, usage events,
// the developer log, the microphone alert) goes to `host`, and the
// permission states are re-read through `permissions`. Both outlive it.
//
// It owns the one on-device recognition service of the process, made for the
// model stored in the settings; recognition picks it or the cloud afresh for
// each request, and its model is loaded in the background from the start.
class DictationWiring final : public QObject, private WatchedRecording {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationWiring)
public:
    // `openAIKey` gives the key to the cloud clients; it, `host`,
    // `permissions` and `history` outlive the wiring.
    DictationWiring(AppSettings& settings, OpenAIKeyStorage& openAIKey, DictationHost& host,
                    PermissionsService& permissions, TranscriptionHistoryStore& history, QObject* parent = nullptr);
    ~DictationWiring() override;

    DictationCoordinator& coordinator() { return *m_coordinator; }
    AudioRecorder& recorder() { return *m_recorder; }
    ActiveWindowTracker& windows() { return *m_windows; }
    LocalTranslationService& localTranslationService() { return *m_localTranslation; }
    // The on-device models on disk (the windows show their states).
    WhisperModelStore& whisperModels() { return *m_whisperModels; }
    // On-device recognition (the windows select its model).
    LocalWhisperService& whisperService() { return *m_whisper; }
    // The continue-dictation question (the shell sets its dialog and answers
    // it on Escape, on opening the setup and on hiding its windows).
    ContinueDictationPrompt& continuePrompt() { return *m_continuePrompt; }
    // Retry and AI fix of history items (the main window's history list).
    HistoryActions& historyActions() { return *m_historyActions; }
    // The short sounds of the dictation (the settings window's volume
    // previews play through it too).
    SoundPlayer& sounds();

private:
    // WatchedRecording: the coordinator's recording, the recorder's voice
    // activity and the settings, for the recording watchers.
    WatchedRecording& watchedRecording() { return *this; }
    bool isRecording() const override;
    void stopRecording() override;
    QDateTime lastVoiceActivityAt() const override;
    QDateTime recordingStartedAt() const override;
    void markVoiceActivity(const QDateTime& at) override;
    int silenceTimeoutSeconds() const override;
    InterfaceLanguage interfaceLanguage() const override;

    AppSettings& m_settings;
    std::unique_ptr<DictationClock> m_clock;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<AudioRecorderSession> m_session;
    std::unique_ptr<OpenAIWhisperService> m_cloud;
    // Declared before the coordinator so it outlives it: stopping its
    // workers at the end cancels a recognition still running. The store
    // outlives the service that follows it.
    std::unique_ptr<WhisperModelStore> m_whisperModels;
    std::unique_ptr<LocalWhisperService> m_whisper;
    std::unique_ptr<LLMCorrector> m_corrector;
    std::unique_ptr<LocalTranslationService> m_localTranslation;
    std::unique_ptr<TranslationService> m_translation;
    // The services the coordinator and the history actions call; declared
    // after the back-ends it uses and before the coordinator.
    std::unique_ptr<AppDictationServices> m_services;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<PasteInjector> m_pasteInjector;
    std::unique_ptr<ActiveWindowTracker> m_windows;
    std::unique_ptr<SoundEffectPlayer> m_sounds;
    std::unique_ptr<ContinueDictationPrompt> m_continuePrompt;
    std::unique_ptr<RecordingWatchers> m_watchers;
    std::unique_ptr<DictationCoordinator> m_coordinator;
    std::unique_ptr<HistoryActions> m_historyActions;
};

} // namespace qrv
