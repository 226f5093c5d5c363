// SPDX-License-Identifier: MIT
#pragma once
// A main window over the real coordinator, settings, history store and
// recorder (on an in-memory sound server), with a clock the test moves and
// the windows of other parts of the app recorded instead of opened.

#include "capture/AudioRecorder.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/AudioRecorderSession.h"
#include "dictation/DictationCoordinator.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "shell/mainview/ContentView.h"
#include "support/DictationFakes.h"
#include "support/FakeAppNavigator.h"
#include "support/FakeAudioSourceBackend.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeSecretStore.h"
#include "support/MainViewFakes.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"
#include "widgets/Motion.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qrv::test {

class MainViewFixture {
public:
    MainViewFixture()
    {
        // The view's logic is checked on end states; the animation tests
        // turn motion back on themselves.
        motion::setReduced(true);
        QFile::remove(AppPaths::settingsFilePath());
        QFile::remove(TranscriptionHistoryStore::filePath(QStringLiteral("mainViewHistory")));
        dialogs.sharedToasts = &host.toasts;
        AppSettingsEnvironment environment;
        environment.supportsLocalModels = true;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setTranscriptionEngine(TranscriptionEngine::local);
        settings->setWhisperModel(QStringLiteral("openai_whisper-base"));
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("mainViewHistory"));
        backend = std::make_shared<FakeAudioSourceBackend>();
        backend->sources = {{QStringLiteral("mic"), QStringLiteral("Microphone")}};
        recorder = std::make_unique<AudioRecorder>(backend);
        session = std::make_unique<AudioRecorderSession>(*recorder);
        PermissionProbes probes;
        probes.inputCapabilities = [this] { return capabilities; };
        probes.microphoneAuthorization = [](const QString&) { return MicrophoneAuthorization::authorized; };
        probes.openSettingsPane = [](const QString&) { return true; };
        permissions = std::make_unique<PermissionsService>(probes, clock);
        permissions->refresh();
        makeCoordinator();
    }

    // Records from another sound server (the test's PulseAudio daemon).
    void useAudioBackend(std::shared_ptr<AudioSourceBackend> other)
    {
        vm.reset();
        session.reset();
        recorder = std::make_unique<AudioRecorder>(std::move(other));
        session = std::make_unique<AudioRecorderSession>(*recorder);
        makeCoordinator();
    }

    void makeCoordinator()
    {
        services.onHasOpenAIKey = [this] { return openAIKey.hasUsableKey(); };
        services.onRecognize = [this](TranscriptionEngine, const QString&, const std::optional<QString>&,
                                      const std::optional<QString>&, TextCompletion done) -> CancelRequest {
            pendingRecognitions.append(done);
            return {};
        };
        services.onIsLocalModelInstalled = [this](bool) {
            return modelStatus.value(settings->whisperModel()).installed;
        };
        DictationCoordinatorParts parts{*settings, *session, services, *history, clipboard,
                                        injector,  windows,  clock,    host,     dictationPermissions};
        vm = std::make_unique<DictationCoordinator>(parts);
    }

    virtual ~MainViewFixture()
    {
        view.reset();
        vm.reset();
        motion::setReduced(false);
    }

    MainViewEnvironment environment()
    {
        MainViewEnvironment env{*settings, *vm, *history, navigator, localModels, rework, windowHost, dialogs};
        env.permissions = permissions.get();
        env.recorder = recorder.get();
        env.clipboard = &clipboard;
        // As in the app: the view redraws when the key comes or goes.
        env.openAIKey = &openAIKey;
        env.hardwareProfile.chipFamily = ChipFamily::x86_64_v3;
        env.hardwareProfile.memoryGB = 16;
        env.hardwareProfile.coreCount = 8;
        env.runAfter = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            clock.runAfter(delay, context, std::move(work));
        };
        return env;
    }

    ContentView& makeView()
    {
        view = std::make_unique<ContentView>(environment());
        view->resize(494, 300);
        return *view;
    }

    // The host closes the window and runs the opener's close callback.
    void closeWindow(AppWindow id) { windowHost.close(id); }

    void storeKey(const QString& key)
    {
        bool done = false;
        openAIKey.setKey(key, [&](auto) { done = true; });
        waitUntil([&] { return done; });
    }

    void installModel(const QString& id = QStringLiteral("openai_whisper-base"))
    {
        modelStatus[id] = LocalModelStatus{true, std::nullopt};
        emit localModels.changed();
    }

    // Records from the in-memory sound server until the coordinator says so.
    void startRecording()
    {
        vm->startRecording();
        waitUntil([&] { return vm->state().isRecording(); });
    }

    // A second of a loud tone, so the recorder hears speech and draws bars.
    void speak(double seconds = 1.0, double amplitude = 0.5)
    {
        const int frames = static_cast<int>(16000 * seconds);
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[static_cast<std::size_t>(i)] = static_cast<float>(
                amplitude * std::sin(2 * 3.14159265 * 220 * i / 16000.0) * (0.5 + 0.5 * std::sin(i / 900.0)));
        backend->play(samples);
        QCoreApplication::processEvents();
    }

    void finishWithText(const QString& text)
    {
        startRecording();
        speak(1.0);
        ASSERT_TRUE(waitUntil([&] {
            return recorder->speechDuration() > 0.3 || recorder->detectedSpeechDuration() > 0.3;
        })) << "the recorder heard the speech";
        vm->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !pendingRecognitions.isEmpty(); })) << "a recognition was asked for";
        pendingRecognitions.takeFirst()(TextOutcome::success(text));
        waitUntil([&] { return vm->state().isResult(); });
    }

    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), settings->interfaceLanguage());
    }

    static QVariant stored(const QString& key) { return AppPaths::openSettings()->value(key); }

    QTemporaryDir folder;
    FakeLocalModelCatalog localModels;
    FakeTranscriptionRework rework;
    FakeUtilityWindowHost windowHost;
    FakeMainViewDialogs dialogs;
    FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, testTempDir(), {}};
    ManualClock clock;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TranscriptionHistoryStore> history;
    std::shared_ptr<FakeAudioSourceBackend> backend;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<AudioRecorderSession> session;
    InputCapabilities capabilities{true, true};
    std::unique_ptr<PermissionsService> permissions;
    MemoryClipboard clipboard;
    CountingPasteInjector injector;
    ListedWindows windows;
    FakeDictationHost host;
    // The coordinator's own, so the permission states the view shows change
    // only when a test refreshes them.
    PermissionsService dictationPermissions{PermissionProbes{}, clock};
    // Declared before the coordinator, which holds on to it.
    test::FakeDictationServices services;
    std::unique_ptr<DictationCoordinator> vm;
    std::unique_ptr<ContentView> view;

    QList<TextCompletion> pendingRecognitions;
    QStringList& toasts = host.toasts; // the coordinator's and the view's
    test::FakeAppNavigator navigator;
    // What the fakes recorded, under the names the tests read.
    QHash<QString, LocalModelStatus>& modelStatus = localModels.statuses;
    QStringList& selectedModels = localModels.selected;
    QList<QUuid>& retries = rework.retries;
    QList<QUuid>& improvements = rework.improvements;
    QList<QUuid>& reports = windowHost.reports;
    QList<std::function<void()>>& pendingWork = rework.pendingWork;
    int& feedbackClosed = windowHost.feedbackClosed;
    std::map<AppWindow, std::function<void()>>& openWindows = windowHost.open;
    QStringList& suggestedNames = dialogs.suggestedNames;
    QString& saveTarget = dialogs.saveTarget;
    QStringList& fileErrors = dialogs.fileErrors;
    QList<Confirmation>& confirmations = dialogs.confirmations;
};

} // namespace qrv::test
