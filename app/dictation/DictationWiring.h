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
class Clock;
class DictationHost;
class LLMCorrector;
class LocalTranslationService;
class LocalWhisperService;
class OpenAIKeyStorage;
class OpenAIWhisperService;
class PasteInjector;
class PermissionsService;
class SoundPlayer;
class TranslationService;
class AppDictationServices;
class WhisperModelStore;

// What the dictation is made over: the app's settings and key, the app
// around it, and the app-wide services it shares with the windows. All of
// it outlives the wiring.
struct DictationWiringParts {
    AppSettings& settings;
    // Gives the key to the cloud clients.
    OpenAIKeyStorage& openAIKey;
    // What the dictation asks of the app around it (toasts, usage events,
    // the developer log, the microphone alert).
    DictationHost& host;
    // The permission states, re-read when a dictation needs them.
    PermissionsService& permissions;
    TranscriptionHistoryStore& history;
    AudioRecorder& recorder;
    WhisperModelStore& whisperModels;
    // The one on-device recognition service of the process.
    LocalWhisperService& whisper;
    LocalTranslationService& localTranslation;
    Clipboard& clipboard;
    ActiveWindowTracker& windowTracker;
    SoundPlayer& sounds;
};

// The dictation coordinator with its parts: the recording session on the
// app's recorder, cloud recognition, the AI correction client, the
// translation client over both engines, the paste shortcut, the recording
// watchers and their continue question, and the history actions. The app
// shell creates one over its services and keeps it for the run; recognition
// picks the on-device service or the cloud afresh for each request.
class DictationWiring final : public QObject, private WatchedRecording {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationWiring)
public:
    explicit DictationWiring(const DictationWiringParts& parts, QObject* parent = nullptr);
    ~DictationWiring() override;

    DictationCoordinator& coordinator() { return *m_coordinator; }
    // The continue-dictation question (the shell sets its dialog and answers
    // it on Escape, on opening the setup and on hiding its windows).
    ContinueDictationPrompt& continuePrompt() { return *m_continuePrompt; }
    // Retry and AI fix of history items (the main window's history list).
    HistoryActions& historyActions() { return *m_historyActions; }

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
    AudioRecorder& m_recorder;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<AudioRecorderSession> m_session;
    std::unique_ptr<OpenAIWhisperService> m_cloud;
    std::unique_ptr<LLMCorrector> m_corrector;
    std::unique_ptr<TranslationService> m_translation;
    // The services the coordinator and the history actions call; declared
    // after the back-ends it uses and before the coordinator.
    std::unique_ptr<AppDictationServices> m_services;
    std::unique_ptr<PasteInjector> m_pasteInjector;
    std::unique_ptr<ContinueDictationPrompt> m_continuePrompt;
    std::unique_ptr<RecordingWatchers> m_watchers;
    std::unique_ptr<DictationCoordinator> m_coordinator;
    std::unique_ptr<HistoryActions> m_historyActions;
};

} // namespace qrv
