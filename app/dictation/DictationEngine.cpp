// SPDX-License-Identifier: MIT
#include "dictation/DictationEngine.h"

#include "capture/AudioRecorder.h"
#include "capture/OpenAIWhisperService.h"
#include "core/AppSettings.h"
#include "dictation/AppViewModel.h"
#include "dictation/AudioRecorderSession.h"
#include "dictation/DictationClock.h"
#include "dictation/DictationServiceAdapters.h"
#include "dictation/PermissionsService.h"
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

DictationEngine::DictationEngine(AppSettings& settings, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_clock(std::make_unique<SystemDictationClock>())
    , m_recorder(std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend()))
    , m_session(std::make_unique<AudioRecorderSession>(*m_recorder))
    , m_cloud(std::make_unique<OpenAIWhisperService>(settings.storedOpenAIKey()))
    , m_corrector(std::make_unique<LLMCorrector>(settings.storedOpenAIKey()))
    , m_localTranslation(std::make_unique<LocalTranslationService>())
    , m_translation(std::make_unique<TranslationService>(settings.storedOpenAIKey(), *m_localTranslation))
    , m_clipboard(std::make_unique<SystemClipboard>())
    , m_pasteInjector(PlatformFactory::createPasteInjector())
    , m_windows(PlatformFactory::createActiveWindowTracker())
{
    DictationServices services;
    TranscriptionService* local = hooks.localRecognition;
    services.recognize = DictationServiceAdapters::recognizer(
        [this, local](TranscriptionEngine engine) -> TranscriptionService* {
            return engine == TranscriptionEngine::openai ? static_cast<TranscriptionService*>(m_cloud.get()) : local;
        },
        this);
    services.isLocalModelInstalled = hooks.isLocalModelInstalled;
    services.applyDictionaryAliases = DictationServiceAdapters::applyDictionaryAliases;
    services.aiFix = DictationServiceAdapters::aiFix(*m_corrector, this);
    services.isAcceptableCorrection = LLMCorrector::isAcceptableCorrection;
    services.cleanUpProjectPrompt = DictationServiceAdapters::projectCleanUp(*m_corrector, this);
    services.translate = DictationServiceAdapters::translator(*m_translation, this);

    AppViewModelParts parts{settings,       *m_session,        services,          TranscriptionHistoryStore::shared(),
                            *m_clipboard,   *m_pasteInjector,  *m_windows,        *m_clock};
    parts.sounds = hooks.sounds;
    parts.quickInsertPanel = hooks.quickInsertPanel;
    parts.hasActiveProject = hooks.hasActiveProject;
    parts.showToast = hooks.showToast;
    parts.sendAnalytics = hooks.sendAnalytics;
    parts.refreshPermissions = [] { PermissionsService::shared().refresh(); };
    parts.showDeveloperLogPanel = hooks.showDeveloperLogPanel;
    parts.showMicrophonePermissionAlert = hooks.showMicrophonePermissionAlert;
    m_viewModel = std::make_unique<AppViewModel>(parts);
    // The on-device model is loaded in the background; its outcome is
    // published by its service, nobody waits for it here.
    if (hooks.loadLocalModel)
        QMetaObject::invokeMethod(this, hooks.loadLocalModel, Qt::QueuedConnection);

    // Change relays: views observing the coordinator redraw when model
    // download or install states change.
    connect(m_localTranslation.get(), &LocalTranslationService::changed, m_viewModel.get(),
            &AppViewModel::servicesChanged);
    if (hooks.localRecognitionNotifier && hooks.localRecognitionChangedSignal)
        connect(hooks.localRecognitionNotifier, hooks.localRecognitionChangedSignal, m_viewModel.get(),
                SIGNAL(servicesChanged()));
}

DictationEngine::~DictationEngine() = default;

} // namespace qrv
