// SPDX-License-Identifier: MIT
#include "dictation/DictationWiring.h"

#include "capture/AudioRecorder.h"
#include "capture/LocalWhisperService.h"
#include "capture/OpenAIWhisperService.h"
#include "capture/RecorderSettingsLink.h"
#include "capture/WhisperModel.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/AppDictationServices.h"
#include "dictation/AudioRecorderSession.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/DictationClock.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/HistoryActions.h"
#include "dictation/PermissionsService.h"
#include "dictation/RecordingWatchers.h"
#include "dictation/SoundEffectPlayer.h"
#include "history/TranscriptionHistoryStore.h"
#include "platform/ActiveWindowTracker.h"
#include "platform/PasteInjector.h"
#include "platform/PlatformFactory.h"
#include "platform/SystemClipboard.h"
#include "processing/LLMCorrector.h"
#include "processing/LocalTranslationService.h"
#include "processing/TranslationService.h"

#include <QMetaObject>

namespace qrv {

DictationWiring::DictationWiring(AppSettings& settings, OpenAIKeyStorage& openAIKey, DictationHost& host,
                                 PermissionsService& permissions, TranscriptionHistoryStore& history,
                                 QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(std::make_unique<SystemDictationClock>())
    , m_recorder(std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend()))
    , m_session(std::make_unique<AudioRecorderSession>(*m_recorder))
    , m_cloud(std::make_unique<OpenAIWhisperService>(openAIKey.keyProvider()))
    , m_whisperModels(std::make_unique<WhisperModelStore>())
    , m_whisper(std::make_unique<LocalWhisperService>(*m_whisperModels, settings.whisperModel()))
    , m_corrector(std::make_unique<LLMCorrector>(openAIKey.keyProvider()))
    , m_localTranslation(std::make_unique<LocalTranslationService>())
    , m_translation(std::make_unique<TranslationService>(openAIKey.keyProvider(), *m_localTranslation))
    , m_clipboard(std::make_unique<SystemClipboard>())
    , m_pasteInjector(PlatformFactory::createPasteInjector())
    , m_windows(PlatformFactory::createActiveWindowTracker())
    , m_sounds(std::make_unique<SoundEffectPlayer>())
{
    // Every buffer the recorder captures, level meter included, is
    // amplified by the user's gain.
    linkMicrophoneGain(*m_recorder, settings);
    m_whisper->setDeveloperLog([&settings] { return settings.developerModeEnabled(); },
                               [](const QString& title, const QStringList& details) {
                                   DeveloperLogStore::shared().log(title, details);
                               });

    m_services = std::make_unique<AppDictationServices>(AppDictationServices::Backends{*m_cloud, *m_whisper,
                                                                                       *m_whisperModels, settings,
                                                                                       openAIKey, *m_corrector,
                                                                                       *m_translation},
                                                        this);

    // The silence and one-hour watchers of hotkey dictations and the
    // question they ask (the app shell gives the question its dialog).
    m_continuePrompt = std::make_unique<ContinueDictationPrompt>(*m_clock);
    m_watchers = std::make_unique<RecordingWatchers>(*m_clock, *m_continuePrompt, watchedRecording());

    DictationCoordinatorParts parts{settings,         *m_session, *m_services, history, *m_clipboard,
                                    *m_pasteInjector, *m_windows, *m_clock,    host,    permissions};
    parts.watchers = m_watchers.get();
    parts.sounds = m_sounds.get();
    m_coordinator = std::make_unique<DictationCoordinator>(parts);
    m_historyActions = std::make_unique<HistoryActions>(m_coordinator->context(),
                                                        HistoryActions::Tools{settings, m_coordinator->chain(),
                                                                              m_coordinator->analytics(), history,
                                                                              *m_services});
    // The selected on-device model is loaded in the background; its outcome
    // is published by its service, nobody waits for it here. Without an
    // installed copy the load only says so.
    QMetaObject::invokeMethod(m_whisper.get(), [whisper = m_whisper.get()] { whisper->loadModel(); },
                              Qt::QueuedConnection);

    // Change relays: views observing the coordinator redraw when model
    // download or install states change.
    connect(m_localTranslation.get(), &LocalTranslationService::changed, m_coordinator.get(),
            &DictationCoordinator::servicesChanged);
    connect(&openAIKey, &OpenAIKeyStorage::storedChanged, m_coordinator.get(), &DictationCoordinator::servicesChanged);
    for (auto signal : {&WhisperModelStore::modelStatesChanged, &WhisperModelStore::downloadProgressChanged})
        connect(m_whisperModels.get(), signal, m_coordinator.get(), &DictationCoordinator::servicesChanged);
    for (auto signal : {&LocalWhisperService::statusMessageChanged, &LocalWhisperService::isReadyChanged})
        connect(m_whisper.get(), signal, m_coordinator.get(), &DictationCoordinator::servicesChanged);
}

DictationWiring::~DictationWiring() = default;

SoundPlayer& DictationWiring::sounds()
{
    return *m_sounds;
}

// --- The hotkey recording the watchers guard -----------------------------------

bool DictationWiring::isRecording() const
{
    return m_coordinator && m_coordinator->state().isRecording();
}

void DictationWiring::stopRecording()
{
    if (m_coordinator)
        m_coordinator->stopRecording();
}

QDateTime DictationWiring::lastVoiceActivityAt() const
{
    return m_recorder->lastVoiceActivityAt();
}

QDateTime DictationWiring::recordingStartedAt() const
{
    return m_recorder->recordingStartedAt();
}

void DictationWiring::markVoiceActivity(const QDateTime& at)
{
    m_recorder->markVoiceActivity(at);
}

int DictationWiring::silenceTimeoutSeconds() const
{
    return m_settings.toggleSilenceTimeoutSeconds();
}

InterfaceLanguage DictationWiring::interfaceLanguage() const
{
    return m_settings.interfaceLanguage();
}

} // namespace qrv
