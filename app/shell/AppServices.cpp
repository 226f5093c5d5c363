// SPDX-License-Identifier: MIT
#include "shell/AppServices.h"

#include "capture/AudioRecorder.h"
#include "capture/LocalWhisperService.h"
#include "capture/RecorderSettingsLink.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "dictation/DictationWiring.h"
#include "dictation/SoundEffectPlayer.h"
#include "history/TranscriptionHistoryStore.h"
#include "platform/ActiveWindowTracker.h"
#include "platform/PlatformFactory.h"
#include "platform/SoundServerWatch.h"
#include "platform/SystemClipboard.h"
#include "processing/LocalTranslationService.h"
#include "processing/TranscriptionFilterStore.h"
#include "processing/TranslationModelStore.h"
#include "shell/WindowHost.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace qrv {

AppServices::AppServices(AppSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_history(std::make_unique<TranscriptionHistoryStore>()),
      m_soundServer(PlatformFactory::createSoundServerWatch()),
      m_recorder(std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend(), m_soundServer.get())),
      m_whisperModels(std::make_unique<WhisperModelStore>()),
      m_whisper(std::make_unique<LocalWhisperService>(*m_whisperModels, settings.whisperModel())),
      m_translationModels(std::make_unique<TranslationModelStore>()),
      m_localTranslation(std::make_unique<LocalTranslationService>()), m_clipboard(std::make_unique<SystemClipboard>()),
      m_windowTracker(PlatformFactory::createActiveWindowTracker()), m_sounds(std::make_unique<SoundEffectPlayer>()),
      m_windows(std::make_unique<WindowHost>(settings))
{
    // The history's last writes finish before the app quits.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, m_history.get(), &TranscriptionHistoryStore::waitForWrites);
    // Every buffer the recorder captures, level meter included, is
    // amplified by the user's gain.
    linkMicrophoneGain(*m_recorder, settings);
    m_whisper->setDeveloperLog([&settings] { return settings.developerModeEnabled(); },
                               [](const QString& title, const QStringList& details) {
                                   DeveloperLogStore::shared().log(title, details);
                               });
    // The selected on-device model is loaded in the background; its outcome
    // is published by its service, nobody waits for it here. Without an
    // installed copy the load only says so.
    QMetaObject::invokeMethod(
        m_whisper.get(), [whisper = m_whisper.get()] { whisper->loadModel(); }, Qt::QueuedConnection);
}

AppServices::~AppServices() = default;

std::unique_ptr<DictationWiring> AppServices::makeDictation(OpenAIKeyStorage& openAIKey, DictationHost& host,
                                                            PermissionsService& permissions)
{
    return std::make_unique<DictationWiring>(DictationWiringParts{
        .settings = m_settings,
        .openAIKey = openAIKey,
        .host = host,
        .permissions = permissions,
        .history = *m_history,
        .recorder = *m_recorder,
        .whisperModels = *m_whisperModels,
        .whisper = *m_whisper,
        .localTranslation = *m_localTranslation,
        .clipboard = *m_clipboard,
        .windowTracker = *m_windowTracker,
        .sounds = *m_sounds,
    });
}

TranscriptionFilterStore& AppServices::filters()
{
    if (!m_filters)
        m_filters = std::make_unique<TranscriptionFilterStore>();
    return *m_filters;
}

SoundPlayer& AppServices::sounds()
{
    return *m_sounds;
}

} // namespace qrv

#include "moc_AppServices.cpp"
