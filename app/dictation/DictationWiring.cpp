// SPDX-License-Identifier: MIT
#include "dictation/DictationWiring.h"

#include "capture/AudioRecorder.h"
#include "capture/LocalWhisperService.h"
#include "capture/OpenAIWhisperService.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/AppDictationServices.h"
#include "dictation/AudioRecorderSession.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/HistoryActions.h"
#include "dictation/RecordingWatchers.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "platform/PasteInjector.h"
#include "platform/PlatformFactory.h"
#include "processing/LLMCorrector.h"
#include "processing/LocalTranslationService.h"
#include "processing/TranslationService.h"
#include "threads/Clock.h"

namespace qrv {

DictationWiring::DictationWiring(const DictationWiringParts& parts, QObject* parent)
    : QObject(parent), m_settings(parts.settings), m_recorder(parts.recorder), m_clock(std::make_unique<SystemClock>()),
      m_session(std::make_unique<AudioRecorderSession>(parts.recorder)),
      m_cloud(std::make_unique<OpenAIWhisperService>(parts.openAIKey.keyProvider())),
      m_corrector(std::make_unique<LLMCorrector>(parts.openAIKey.keyProvider())),
      m_translation(std::make_unique<TranslationService>(parts.openAIKey.keyProvider(), parts.localTranslation)),
      m_pasteInjector(PlatformFactory::createPasteInjector())
{
    m_services =
        std::make_unique<AppDictationServices>(AppDictationServices::Backends{.cloudRecognition = *m_cloud,
                                                                              .localRecognition = parts.whisper,
                                                                              .localModels = parts.whisperModels,
                                                                              .settings = parts.settings,
                                                                              .openAIKey = parts.openAIKey,
                                                                              .corrector = *m_corrector,
                                                                              .translation = *m_translation},
                                               this);

    // The silence and one-hour watchers of hotkey dictations and the
    // question they ask (the app shell gives the question its dialog).
    m_continuePrompt = std::make_unique<ContinueDictationPrompt>(*m_clock);
    m_watchers = std::make_unique<RecordingWatchers>(*m_clock, *m_continuePrompt, watchedRecording());

    m_coordinator = std::make_unique<DictationCoordinator>(DictationCoordinatorParts{
        .settings = parts.settings,
        .recorder = *m_session,
        .services = *m_services,
        .historyStore = parts.history,
        .clipboard = parts.clipboard,
        .pasteInjector = *m_pasteInjector,
        .windows = parts.windowTracker,
        .clock = *m_clock,
        .host = parts.host,
        .permissions = parts.permissions,
        .sounds = &parts.sounds,
        .watchers = m_watchers.get(),
    });
    m_historyActions = std::make_unique<HistoryActions>(m_coordinator->context(),
                                                        HistoryActions::Tools{parts.settings, m_coordinator->chain(),
                                                                              m_coordinator->analytics(), parts.history,
                                                                              *m_services});
}

DictationWiring::~DictationWiring() = default;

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
    return m_recorder.lastVoiceActivityAt();
}

QDateTime DictationWiring::recordingStartedAt() const
{
    return m_recorder.recordingStartedAt();
}

void DictationWiring::markVoiceActivity(const QDateTime& at)
{
    m_recorder.markVoiceActivity(at);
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

#include "moc_DictationWiring.cpp"
