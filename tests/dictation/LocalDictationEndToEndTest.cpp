// SPDX-License-Identifier: MIT
// Dictation with the on-device engine, on real parts: the app's composition
// of the coordinator and its services, a model in the models folder of the
// test's home as a finished download leaves it (the tiny synthetic model,
// which decodes every window to the same phrase), speech played into a capture
// source of the test's sound server, and recognition by whisper.cpp.
#include "dictation/DictationCoordinator.h"

#include "../capture/InstalledTinyWhisperModel.h"
#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/LocalWhisperService.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "core/ModelStatus.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationWiring.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "shell/AppServices.h"
#include "support/FakeDictationHost.h"
#include "support/FakeSecretStore.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

const QString kTiny = QStringLiteral("openai_whisper-tiny");
const QString kBase = QStringLiteral("openai_whisper-base");

// The developer-log entries with a title, oldest first.
QStringList developerLogEntries(const QString& title)
{
    QStringList messages;
    for (const DeveloperLogEntry& entry : DeveloperLogStore::shared().entries())
        if (entry.message.section(u'\n', 0, 0) == title)
            messages << entry.message;
    return messages;
}

class LocalDictation : public ::testing::Test {
protected:
    LocalDictation()
    {
        QFile::remove(AppPaths::settingsFilePath());
        // The tests of this program share a home: each starts without models.
        QDir(AppPaths::dataFolder() + QStringLiteral("/huggingface")).removeRecursively();
        // Nothing here may reach the cloud: no key, and nobody listening.
        qputenv("QRV_OPENAI_BASE_URL", "http://127.0.0.1:9");
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setTranscriptionEngine(TranscriptionEngine::local);
        settings->setWhisperModel(kTiny);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        settings->setAutoPasteEnabled(false);
        settings->setAutoAIFixAfterTranscription(false);
        settings->setTranslateToEnglish(false);
        settings->setDeveloperModeEnabled(true);
        settings->setSelectedMicrophoneUID(source.name());
    }

    void makeEngine()
    {
        engine.reset();
        services = std::make_unique<AppServices>(*settings);
        engine = services->makeDictation(openAIKey, host, test::sessionPermissions());
        vm = &engine->coordinator();
        recorder = &services->recorder();
    }

    void install(const QString& id) { ASSERT_FALSE(test::installTinyWhisperModel(id).isEmpty()) << id.toStdString(); }

    // A dictation from the main window: records speech and stops.
    void dictate()
    {
        ASSERT_NO_FATAL_FAILURE(startDictation());
        ASSERT_NO_FATAL_FAILURE(speakAndStop());
    }

    void startDictation()
    {
        ASSERT_TRUE(source.isLoaded());
        vm->toggleRecordingFromMainWindow();
        ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }))
            << vm->errorMessage().value_or(QString()).toStdString();
    }

    void speakAndStop()
    {
        const auto speech = test::speechSamples(QStringLiteral("en"), QStringLiteral("open the readme file"));
        ASSERT_GT(speech.size(), 16000u) << "espeak-ng made no speech";
        auto samples = test::silence(0.3);
        samples.insert(samples.end(), speech.begin(), speech.end());
        const auto tail = test::silence(0.3);
        samples.insert(samples.end(), tail.begin(), tail.end());
        ASSERT_TRUE(source.write(samples)) << "the sound server took no audio";
        ASSERT_TRUE(waitUntil([&] { return recorder->speechDuration() >= 0.5; }));
        vm->stopRecording();
        ASSERT_TRUE(vm->state().isTranscribing());
    }

    // The recognition ran on whisper.cpp with the selected model and its text
    // went through the chain: a result that the history item keeps, or, for
    // an empty text, the "no speech" notice with the recording kept for a
    // retry. (The tiny model decodes its scripted phrase whatever the app's
    // recognition prompt, so today it is the first.)
    void expectLocalRecognitionOf(const QString& model, qsizetype diagnosticsBefore)
    {
        ASSERT_TRUE(waitUntil([&] { return !vm->state().isTranscribing(); }, 120s));
        const QStringList requests = developerLogEntries(QStringLiteral("Recognition request"));
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_TRUE(requests.last().contains(QStringLiteral("\nEngine: local\n"))) << requests.last().toStdString();
        EXPECT_TRUE(requests.last().contains(QStringLiteral("\nLocal model: ") + model + u'\n'));
        // The engine's own record of a finished recognition.
        const QStringList diagnostics = developerLogEntries(QStringLiteral("Local Whisper diagnostics"));
        ASSERT_EQ(diagnostics.size(), diagnosticsBefore + 1);
        EXPECT_TRUE(diagnostics.last().contains(QStringLiteral("\nLocal model: ") + model + u'\n'));
        EXPECT_TRUE(diagnostics.last().contains(QStringLiteral("\nLanguage: en\n")));

        if (vm->state().isResult()) {
            ASSERT_FALSE(services->history().items().isEmpty());
            const TranscriptionHistoryItem item = services->history().items().first();
            EXPECT_FALSE(item.rawText.isEmpty());
            EXPECT_EQ(item.text, QString::fromStdString(test::tinyWhisperScriptedText()).trimmed());
            EXPECT_EQ(item.text, vm->state().original());
            EXPECT_EQ(vm->currentHistoryItemID(), item.id);
        } else {
            ASSERT_TRUE(vm->state().isIdle()) << "neither a result nor back to idle";
            EXPECT_EQ(vm->statusMessage(),
                      localizedString(QStringLiteral("no_speech_detected"), InterfaceLanguage::english));
            EXPECT_TRUE(diagnostics.last().contains(QStringLiteral("\n  <empty>")));
            ASSERT_FALSE(services->history().items().isEmpty());
            const TranscriptionHistoryItem item = services->history().items().first();
            EXPECT_EQ(vm->currentHistoryItemID(), item.id);
            EXPECT_TRUE(item.hasAudioFile());
        }
        EXPECT_FALSE(vm->errorMessage().has_value()) << vm->errorMessage()->toStdString();
    }

    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    test::PipeSource source{QStringLiteral("qrv_local_mic")};
    test::FakeDictationHost host;
    // The services outlive the dictation made over them.
    std::unique_ptr<AppServices> services;
    std::unique_ptr<DictationWiring> engine;
    DictationCoordinator* vm = nullptr;
    AudioRecorder* recorder = nullptr;
};

} // namespace

TEST_F(LocalDictation, AnInstalledModelIsLoadedAtStartAndRecognisesTheDictation)
{
    ASSERT_NO_FATAL_FAILURE(install(kTiny));
    makeEngine();
    LocalWhisperService& whisper = services->whisperService();
    EXPECT_EQ(whisper.modelName(), kTiny);
    // Loaded in the background from the start, before any dictation asks.
    ASSERT_TRUE(waitUntil([&] { return whisper.isReady(); }, 60s)) << whisper.status().englishText().toStdString();
    EXPECT_EQ(whisper.status().kind, ModelStatus::Kind::installed);

    const qsizetype before = developerLogEntries(QStringLiteral("Local Whisper diagnostics")).size();
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_NO_FATAL_FAILURE(expectLocalRecognitionOf(kTiny, before));
}

TEST_F(LocalDictation, AModelInstalledWhileTheAppRunsIsFoundAndLoadedByTheFirstDictation)
{
    makeEngine();
    LocalWhisperService& whisper = services->whisperService();
    // The load at start finds nothing and says so; recognition is refused.
    ASSERT_TRUE(waitUntil([&] { return whisper.status().kind == ModelStatus::Kind::notInitialized; }));
    vm->toggleRecordingFromMainWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(vm->errorMessage(), localizedString(QStringLiteral("local_model_required"), InterfaceLanguage::english));

    // The same model now downloaded behind the service's back (the settings
    // window, another session): the next start re-reads the models folder.
    ASSERT_NO_FATAL_FAILURE(install(kTiny));
    EXPECT_FALSE(whisper.isReady());
    const qsizetype before = developerLogEntries(QStringLiteral("Local Whisper diagnostics")).size();
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_NO_FATAL_FAILURE(expectLocalRecognitionOf(kTiny, before));
    EXPECT_TRUE(whisper.isReady());
}

TEST_F(LocalDictation, OnlyTheSelectedModelCountsAndChoosingAnInstalledOneMakesTheEngineUsable)
{
    ASSERT_NO_FATAL_FAILURE(install(kTiny));
    settings->setWhisperModel(kBase);
    makeEngine();
    LocalWhisperService& whisper = services->whisperService();
    ASSERT_TRUE(waitUntil([&] { return whisper.status().kind == ModelStatus::Kind::notInitialized; }));
    const QString required = localizedString(QStringLiteral("local_model_required"), InterfaceLanguage::english);
    EXPECT_EQ(vm->engineAvailabilityMessage(TranscriptionEngine::local, true), required);
    vm->refreshEngineAvailabilityError(TranscriptionEngine::local);
    EXPECT_EQ(vm->errorMessage(), required);

    // What the engine menu does with the installed tiny model.
    settings->setWhisperModel(kTiny);
    whisper.selectModel(kTiny);
    vm->refreshEngineAvailabilityError(TranscriptionEngine::local);
    EXPECT_FALSE(vm->errorMessage().has_value());
    EXPECT_EQ(whisper.status().kind, ModelStatus::Kind::installed);
    EXPECT_FALSE(whisper.isReady()); // selected, not loaded: the dictation loads it

    const qsizetype before = developerLogEntries(QStringLiteral("Local Whisper diagnostics")).size();
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_NO_FATAL_FAILURE(expectLocalRecognitionOf(kTiny, before));
}

TEST_F(LocalDictation, QuittingWhileALocalRecognitionRunsEndsCleanly)
{
    ASSERT_NO_FATAL_FAILURE(install(kTiny));
    makeEngine();
    ASSERT_TRUE(waitUntil([&] { return services->whisperService().isReady(); }, 60s));
    // The recognition is held on its worker, with the audio read, until the
    // service calls it off; only then does the engine run, and its outcome is
    // kept. A service that never calls it off lets it through after a minute,
    // and the engine then decodes to the end.
    struct HeldRun {
        std::atomic<bool> started{false};
        std::atomic<int> outcome{-1};
    };
    const auto held = std::make_shared<HeldRun>();
    services->whisperService().setRunFunction([held](WhisperEngine& whisper, const std::vector<float>& samples,
                                                     const WhisperDecodingOptions& options,
                                                     const std::function<bool()>& isCancelled) {
        held->started = true;
        const QDeadlineTimer limit(60s);
        while (!isCancelled() && !limit.hasExpired())
            QThread::msleep(1);
        const WhisperEngine::Run run = whisper.transcribe(samples, options, isCancelled);
        held->outcome = int(run.outcome);
        return run;
    });
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(waitUntil([&] { return held->started.load(); }));
    ASSERT_TRUE(vm->state().isTranscribing());

    // The app goes away with the recognition under way.
    const QList<DeveloperLogEntry> logBefore = DeveloperLogStore::shared().entries();
    const QStringList toastsBefore = host.toasts;
    const qsizetype eventsBefore = host.events.size();
    engine.reset();
    services.reset();
    vm = nullptr;
    recorder = nullptr;

    // The service stopped its worker on the way out, and the engine was
    // cancelled rather than left to finish.
    EXPECT_EQ(held->outcome.load(), int(WhisperEngine::Outcome::Cancelled));
    // Whatever was still queued for the coordinator that is gone comes to
    // nothing: no recognition is logged, no toast, no analytics event.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QStringList added;
    for (const DeveloperLogEntry& entry : DeveloperLogStore::shared().entries())
        if (!logBefore.contains(entry))
            added << entry.message.section(u'\n', 0, 0);
    EXPECT_EQ(added, QStringList{});
    EXPECT_EQ(host.toasts, toastsBefore);
    EXPECT_EQ(host.events.size(), eventsBefore);
}

TEST_F(LocalDictation, CancellingStopsTheDecoderAndTheNextDictationRunsUndisturbed)
{
    ASSERT_NO_FATAL_FAILURE(install(kTiny));
    makeEngine();
    ASSERT_TRUE(waitUntil([&] { return services->whisperService().isReady(); }, 60s));
    const qsizetype diagnosticsBefore = developerLogEntries(QStringLiteral("Local Whisper diagnostics")).size();
    const qsizetype errorsBefore = developerLogEntries(QStringLiteral("Recognition error")).size();
    ASSERT_NO_FATAL_FAILURE(dictate());
    const QUuid cancelledItem = *vm->currentHistoryItemID();

    // Cancelled while whisper.cpp works on the recording; a new dictation
    // starts at once, before the cancelled run has ended.
    vm->cancelTranscription();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_FALSE(vm->isTranscriptionRunning());
    ASSERT_NO_FATAL_FAILURE(startDictation());

    // The decoder stops: the run ends as cancelled, with no finished
    // recognition of its own, and its late ending leaves the new dictation
    // recording.
    ASSERT_TRUE(
        waitUntil([&] { return developerLogEntries(QStringLiteral("Recognition error")).size() > errorsBefore; }, 60s));
    const QString ending = developerLogEntries(QStringLiteral("Recognition error")).last();
    EXPECT_TRUE(ending.contains(QStringLiteral("\nError: Cancelled"))) << ending.toStdString();
    EXPECT_TRUE(vm->state().isRecording());

    ASSERT_NO_FATAL_FAILURE(speakAndStop());
    // The diagnostics count proves the cancelled run never finished decoding.
    ASSERT_NO_FATAL_FAILURE(expectLocalRecognitionOf(kTiny, diagnosticsBefore));
    EXPECT_NE(vm->currentHistoryItemID(), cancelledItem);
    const auto cancelled = services->history().item(cancelledItem);
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->text.isEmpty());
    EXPECT_TRUE(cancelled->hasAudioFile());
}
