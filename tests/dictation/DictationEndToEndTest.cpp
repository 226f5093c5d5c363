// SPDX-License-Identifier: MIT
// A whole dictation on real parts: an X server with a window manager and a
// focused text field in another application, a sound server playing speech
// into a capture source (and the app's sounds into its null sink), a local
// server answering the transcription, the exclusion rules and term
// dictionaries, and the paste through the clipboard with the user's
// clipboard (an image and a text) put back afterwards.
#include "dictation/DictationCoordinator.h"

#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationWiring.h"
#include "dictation/SoundEffectPlayer.h"
#include "dictation/VoiceInputSound.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "platform/ActiveWindowTracker.h"
#include "platform/AudioInputChoice.h"
#include "processing/TranscriptionFilterFile.h"
#include "processing/TranscriptionFilterStore.h"
#include "shell/AppServices.h"
#include "support/FakeDictationHost.h"
#include "support/FakeSecretStore.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/RecordingSoFar.h"
#include "support/SessionServices.h"
#include "support/SinkListener.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

const char* kRecognised = "Open the readme file and check the tests. Thanks for watching!";
const char* kProcessed = "Open the `README.md` file and check the tests.";

// Reads the clipboard with xclip while our event loop runs (we may be the
// owner it asks).
QByteArray readClipboard(const QStringList& extra = {})
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), QStringList{"-selection", "clipboard", "-o"} + extra);
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.readAllStandardOutput();
}

// The sound server's default input.
QString defaultSource()
{
    QByteArray info;
    test::runProgram(QStringLiteral("pactl"), {QStringLiteral("info")}, &info);
    for (const QByteArray& line : info.split('\n')) {
        if (line.startsWith("Default Source: "))
            return QString::fromUtf8(line.mid(16)).trimmed();
    }
    return {};
}

bool setDefaultSource(const QString& name)
{
    return test::runProgram(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), name}) == 0;
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd()
    {
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::markdown);
        settings->setEnabledDictionaries(QStringLiteral("development"));
        settings->setAutoPasteEnabled(true);
        settings->setAutoAIFixAfterTranscription(false);
        settings->setTranslateToEnglish(false);
        settings->setSelectedMicrophoneUID(source.name());

        // A rule that removes the sign-off recognisers like to invent.
        TranscriptionFilterFile::writeAtomically(
            TranscriptionFilterStore::fileURL(),
            {TranscriptionExclusionRule{QStringLiteral("Thanks for watching"),
                                        TranscriptionExclusionMatchMode::tailOnly,
                                        TranscriptionExclusionAction::removePhrase}},
            nullptr);

        server.server().Post("/v1/audio/transcriptions", [this](const httplib::Request& request,
                                                                httplib::Response& response) {
            requestAudioBytes = request.has_file("file") ? request.get_file_value("file").content.size() : 0;
            ++requests;
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return answerReleased; });
            response.set_content(kRecognised, "text/plain");
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());

        // The app's own composition of the coordinator and its services; the
        // permission rows read the microphone chosen in the settings.
        services = std::make_unique<AppServices>(*settings);
        test::sessionPermissions().followMicrophoneChoice(*settings);
        engine = services->makeDictation(openAIKey, host, test::sessionPermissions());
        vm = &engine->coordinator();
        recorder = &services->recorder();
        history = &services->history();
    }

    ~EndToEnd() override
    {
        releaseAnswer();
        server.stop();
    }

    void storeKey(const QString& key)
    {
        bool done = false;
        openAIKey.setKey(key, [&](auto) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    void releaseAnswer()
    {
        {
            std::lock_guard lock(mutex);
            answerReleased = true;
        }
        released.notify_all();
    }

    // Speaks into the microphone while the dictation records.
    void speak()
    {
        const auto speech = test::speechSamples(QStringLiteral("en"), QStringLiteral("open the readme file"));
        ASSERT_GT(speech.size(), 16000u) << "espeak-ng made no speech";
        auto samples = test::silence(0.3);
        samples.insert(samples.end(), speech.begin(), speech.end());
        const auto tail = test::silence(0.3);
        samples.insert(samples.end(), tail.begin(), tail.end());
        ASSERT_TRUE(source.write(samples)) << "the sound server took no audio";
        ASSERT_TRUE(waitUntil([&] { return recorder->speechDuration() >= 0.5; }));
    }

    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    test::PipeSource source{QStringLiteral("qrv_e2e_mic")};
    test::LocalHttpServer server;
    std::mutex mutex;
    std::condition_variable released;
    bool answerReleased = true;
    std::atomic<int> requests{0};
    std::atomic<std::size_t> requestAudioBytes{0};
    test::FakeDictationHost host;
    // The services outlive the dictation made over them.
    std::unique_ptr<AppServices> services;
    std::unique_ptr<DictationWiring> engine;
    DictationCoordinator* vm = nullptr;
    AudioRecorder* recorder = nullptr;
    TranscriptionHistoryStore* history = nullptr;
};

} // namespace

TEST_F(EndToEnd, SpeechBecomesTheProcessedTextInTheFrontmostFieldAndTheClipboardIsTheUsersAgain)
{
    ASSERT_TRUE(source.isLoaded());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    test::PasteTarget target(/*ownClipboard=*/true);
    ASSERT_TRUE(target.waitUntilActive());
    ASSERT_TRUE(waitUntil([] { return readClipboard({"-t", "TARGETS"}).contains("image/png"); }));

    const auto frontmost = services->windowTracker().frontmostApplication();
    ASSERT_TRUE(frontmost.has_value());
    ASSERT_EQ(frontmost->pid, target.pid());
    vm->startRecordingFromHotkey(frontmost);
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); })) << vm->errorMessage().value_or("").toStdString();
    ASSERT_NO_FATAL_FAILURE(speak());
    vm->stopRecording();
    ASSERT_TRUE(vm->state().isTranscribing());

    ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); })) << vm->errorMessage().value_or("").toStdString();
    EXPECT_GT(requestAudioBytes.load(), 16000u);
    EXPECT_EQ(target.text(), QString::fromUtf8(kProcessed));
    EXPECT_EQ(vm->state().original(), QString::fromUtf8(kProcessed));
    EXPECT_EQ(vm->statusMessage(), localizedString(QStringLiteral("inserted"), InterfaceLanguage::english));
    ASSERT_FALSE(history->items().isEmpty());
    EXPECT_EQ(history->items().first().text, QString::fromUtf8(kProcessed));
    EXPECT_EQ(history->items().first().rawText, QString::fromUtf8(kRecognised));

    // The user's image and text are offered again, served by us now.
    const QByteArray targets = readClipboard({"-t", "TARGETS"});
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    EXPECT_EQ(readClipboard(), QByteArray("text the user copied"));
    EXPECT_EQ(QImage::fromData(readClipboard({"-t", "image/png"})).pixel(0, 0), QColor(Qt::red).rgb());
}

TEST_F(EndToEnd, TheStopSoundIsHeardOnTheSoundServerWhenTheRecordingEnds)
{
    ASSERT_TRUE(source.isLoaded());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    const auto copies = VoiceInputSound::copiesFor(settings->voiceInputSoundVolumeMultiplier());
    ASSERT_TRUE(copies.has_value());
    ASSERT_EQ(copies->count, 1);

    // The stop sound alone, at the volume the dictation plays it, to compare with.
    test::SinkHeard alone;
    {
        SoundEffectPlayer player;
        test::SinkListener listener;
        ASSERT_TRUE(listener.started());
        ASSERT_TRUE(player.play(QStringLiteral("Tink"), copies->volume));
        alone = listener.waitForSoundToEnd();
        ASSERT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; }, test::kSinkWaitLimit));
    }
    ASSERT_GT(alone.peak, 0.05);

    auto* sounds = dynamic_cast<SoundEffectPlayer*>(&services->sounds());
    ASSERT_NE(sounds, nullptr) << "the app's own player on the sound server";
    vm->toggleRecordingFromMainWindow(); // never pasted: no other application is needed
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); })) << vm->errorMessage().value_or("").toStdString();
    // The start sound has played and is gone before the listening starts.
    ASSERT_TRUE(waitUntil([&] { return sounds->copiesInFlight() == 0; }, test::kSinkWaitLimit));
    ASSERT_NO_FATAL_FAILURE(speak());

    test::SinkListener listener;
    ASSERT_TRUE(listener.started());
    vm->stopRecording();
    const test::SinkHeard heard = listener.waitForSoundToEnd();
    // The stop sound, exactly as loud as alone (the start sound's peak is a
    // third higher).
    EXPECT_NEAR(heard.peak / alone.peak, 1.0, 0.08);
    ASSERT_TRUE(waitUntil([&] { return !vm->state().isTranscribing(); }));
}

TEST_F(EndToEnd, WithoutACloudKeyOrALocalModelTheDictationEndsIdleWithTheReason)
{
    storeKey(QString());
    vm->startRecordingFromHotkey(services->windowTracker().frontmostApplication());
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(vm->errorMessage(), localizedString(QStringLiteral("openai_key_required"), InterfaceLanguage::english));
    EXPECT_FALSE(recorder->isRecording());

    settings->setTranscriptionEngine(TranscriptionEngine::local);
    vm->startRecordingFromHotkey(services->windowTracker().frontmostApplication());
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(vm->errorMessage(), localizedString(QStringLiteral("local_model_required"), InterfaceLanguage::english));
    EXPECT_EQ(requests.load(), 0);
}

TEST_F(EndToEnd, WithNoInputOnTheSoundServerAHotkeyPressSaysSoInANoticeAndOpensNoWindow)
{
    // Every source goes: the test's microphones and the null sink with its
    // monitor. They come back for the tests after this one.
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    struct SinkBack {
        ~SinkBack()
        {
            test::runProgram(QStringLiteral("pactl"),
                             {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=qrv_null_sink")});
            test::runProgram(QStringLiteral("pactl"),
                             {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                              QStringLiteral("source_name=qrv_test_microphone")});
        }
    } sinkBack;
    QByteArray modules;
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules),
              0);
    for (const QByteArray& line : modules.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1
            && (fields[1] == "module-null-sink" || fields[1] == "module-null-source"
                || fields[1] == "module-pipe-source")) {
            ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                                       {QStringLiteral("unload-module"), QString::fromLatin1(fields[0])}),
                      0);
        }
    }
    QByteArray sources;
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &sources),
              0);
    ASSERT_TRUE(sources.trimmed().isEmpty()) << sources.toStdString();

    // The microphone chosen in the settings (the test's own, unloaded above)
    // is named as the one not connected, with no other to choose instead;
    // with "System default" there is simply no microphone. Its name is the
    // one the server gave it while it was there.
    const QString chosen = settings->selectedMicrophoneUID().value_or(QString());
    ASSERT_FALSE(chosen.isEmpty());
    const QString chosenName = chooseInput(AudioSourceList{}, chosen).chosenName;
    for (const bool systemDefault : {false, true})
        for (const InterfaceLanguage language :
             {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
            SCOPED_TRACE(static_cast<int>(language));
            settings->setSelectedMicrophoneUID(systemDefault ? std::nullopt : std::optional<QString>(chosen));
            settings->setInterfaceLanguage(language);
            host.toasts.clear();
            vm->startRecordingFromHotkey(services->windowTracker().frontmostApplication());
            ASSERT_TRUE(waitUntil([&] { return !host.toasts.isEmpty() && !vm->isStartingRecording(); }));
            // The true reason and what to do, as the help's microphone row says,
            // in a notice: no window comes up to take the focus from the target.
            const QString reason = systemDefault
                                       ? localizedString(QStringLiteral("permission.missing.no_microphone"), language)
                                       : localizedString(AudioRecorderError::kChosenMicrophoneMissingNoneOtherKey,
                                                         language)
                                             .arg(chosenName);
            EXPECT_EQ(host.toasts, QStringList{reason});
            EXPECT_EQ(vm->errorMessage(), reason);
            EXPECT_TRUE(host.microphoneAlerts.isEmpty());
            EXPECT_TRUE(vm->state().isIdle());
            EXPECT_FALSE(recorder->isRecording());
        }
    EXPECT_EQ(requests.load(), 0);
}

TEST_F(EndToEnd, WithOnlyAnOutputsMonitorLeftAPressSaysNoMicrophoneAndAMicrophonePluggedInIsUsedNext)
{
    // The microphones go; the null sink stays, and PulseAudio makes its
    // monitor (what the speakers play) the default input. The chosen
    // microphone is gone too.
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    struct MicrophoneBack {
        ~MicrophoneBack()
        {
            test::runProgram(QStringLiteral("pactl"),
                             {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                              QStringLiteral("source_name=qrv_test_microphone")});
        }
    } microphoneBack;
    QByteArray modules;
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules),
              0);
    for (const QByteArray& line : modules.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1 && (fields[1] == "module-null-source" || fields[1] == "module-pipe-source")) {
            ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                                       {QStringLiteral("unload-module"), QString::fromLatin1(fields[0])}),
                      0);
        }
    }
    QByteArray sources;
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &sources),
              0);
    ASSERT_EQ(sources.count('\n'), 1) << sources.toStdString();
    ASSERT_TRUE(sources.contains("qrv_null_sink.monitor")) << sources.toStdString();
    const auto recordingsOnDisk = [] {
        return QDir(AudioRecorder::recordingsDirectory()).entryList({QStringLiteral("*.wav")}, QDir::Files).size();
    };
    const auto before = recordingsOnDisk();
    // "System default": there is no microphone at all (a chosen one that is
    // gone would be named instead).
    settings->setSelectedMicrophoneUID(std::nullopt);

    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        SCOPED_TRACE(static_cast<int>(language));
        settings->setInterfaceLanguage(language);
        host.toasts.clear();
        vm->startRecordingFromHotkey(services->windowTracker().frontmostApplication());
        ASSERT_TRUE(waitUntil([&] { return !host.toasts.isEmpty() && !vm->isStartingRecording(); }));
        const QString reason = localizedString(QStringLiteral("permission.missing.no_microphone"), language);
        EXPECT_EQ(host.toasts, QStringList{reason});
        EXPECT_EQ(vm->errorMessage(), reason);
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_FALSE(recorder->isRecording());
    }
    EXPECT_EQ(recordingsOnDisk(), before) << "a recording of the speakers was kept";
    QByteArray outputs;
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")},
                               &outputs),
              0);
    EXPECT_TRUE(outputs.trimmed().isEmpty()) << "the speakers' monitor is recorded: " << outputs.toStdString();
    // The permission row says so as well.
    PermissionsService& permissions = test::sessionPermissions();
    permissions.refresh();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::noMicrophone);

    // A microphone plugged in now is recorded by the next press, no restart.
    test::PipeSource pluggedIn(QStringLiteral("qrv_e2e_plugged_in"));
    ASSERT_TRUE(pluggedIn.isLoaded());
    const test::RecordingSoFar recording;
    vm->startRecordingFromHotkey(services->windowTracker().frontmostApplication());
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); })) << vm->errorMessage().value_or("").toStdString();
    const auto speech = test::speechSamples(QStringLiteral("en"), QStringLiteral("open the readme file"));
    ASSERT_FALSE(speech.empty());
    ASSERT_TRUE(pluggedIn.write(speech));
    ASSERT_TRUE(pluggedIn.write(test::silence(0.3)));
    // Stopped once the whole phrase is in the recording, however slowly the
    // recording takes it from the microphone.
    ASSERT_TRUE(waitUntil([&] { return recording.holds(speech); }))
        << recording.samples().size() << " of " << speech.size() << " samples recorded";
    vm->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return requests.load() == 1; })) << vm->errorMessage().value_or("").toStdString();
    EXPECT_GT(requestAudioBytes.load(), speech.size() * sizeof(std::int16_t))
        << "the plugged-in microphone's speech was not sent whole";
    ASSERT_TRUE(waitUntil([&] { return !vm->state().isTranscribing(); }));
    permissions.refresh();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);
}

TEST_F(EndToEnd, AMicrophoneChosenInSettingsIsRecordedWhileTheDefaultInputIsAMonitorAndItsRowIsGreen)
{
    // The default input set to the speakers' monitor, as screen recorders
    // and some desktop settings do; the test's microphone is chosen in the
    // settings.
    ASSERT_TRUE(source.isLoaded());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    const QString before = defaultSource();
    const auto restore = qScopeGuard([&] { setDefaultSource(before); });
    ASSERT_TRUE(setDefaultSource(QStringLiteral("qrv_null_sink.monitor")));
    ASSERT_EQ(defaultSource(), QStringLiteral("qrv_null_sink.monitor"));
    ASSERT_EQ(settings->selectedMicrophoneUID(), source.name());

    // The permission row, as Settings → General, the help and the setup show it.
    PermissionsService& permissions = test::sessionPermissions();
    permissions.refresh();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    PermissionRow row(PermissionKind::microphone, permissions, *settings, PermissionRow::Style::compact);
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);
    EXPECT_TRUE(row.showsGranted());
    EXPECT_FALSE(row.reasonLabel()->isVisibleTo(&row));

    // The press records the chosen microphone and sends what it heard.
    vm->startRecordingFromHotkey(services->windowTracker().frontmostApplication());
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }))
        << "the press was refused: " << vm->errorMessage().value_or("").toStdString();
    EXPECT_TRUE(host.toasts.isEmpty()) << host.toasts.join(QLatin1Char('\n')).toStdString();
    ASSERT_NO_FATAL_FAILURE(speak());
    vm->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return requests.load() == 1; })) << vm->errorMessage().value_or("").toStdString();
    EXPECT_GT(requestAudioBytes.load(), 16000u);
    ASSERT_TRUE(waitUntil([&] { return !vm->state().isTranscribing(); }));
    EXPECT_TRUE(row.showsGranted());
}

TEST_F(EndToEnd, TheSystemDefaultOverAMonitorIsRefusedAndTheNoticeAndTheRowSayToChooseAMicrophone)
{
    // The same machine with "System default" chosen: the press would record
    // the speakers, so it is refused, and every place says what is true.
    ASSERT_TRUE(source.isLoaded());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    const QString before = defaultSource();
    const auto restore = qScopeGuard([&] { setDefaultSource(before); });
    ASSERT_TRUE(setDefaultSource(QStringLiteral("qrv_null_sink.monitor")));
    settings->setSelectedMicrophoneUID(std::nullopt);

    PermissionsService& permissions = test::sessionPermissions();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !permissions.isProbingMicrophone()
                   && permissions.microphoneAuthorizationStatus() == MicrophoneAuthorization::defaultInputIsMonitor;
        },
        30s))
        << "the row did not follow the choice";
    PermissionRow row(PermissionKind::microphone, permissions, *settings, PermissionRow::Style::compact);
    EXPECT_FALSE(row.showsGranted());
    const auto recordingsOnDisk = [] {
        return QDir(AudioRecorder::recordingsDirectory()).entryList({QStringLiteral("*.wav")}, QDir::Files).size();
    };
    const auto recordingsBefore = recordingsOnDisk();

    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        SCOPED_TRACE(static_cast<int>(language));
        settings->setInterfaceLanguage(language);
        host.toasts.clear();
        vm->startRecordingFromHotkey(services->windowTracker().frontmostApplication());
        ASSERT_TRUE(waitUntil([&] { return !host.toasts.isEmpty() && !vm->isStartingRecording(); }));
        // The notice says where to choose; the row lists the microphones
        // under its own sentence.
        const QString reason = localizedString(AudioRecorderError::kDefaultInputIsMonitorKey, language);
        EXPECT_EQ(host.toasts, QStringList{reason});
        EXPECT_EQ(vm->errorMessage(), reason);
        EXPECT_EQ(row.reasonLabel()->text(),
                  localizedString(QStringLiteral("permission.missing.default_input_is_monitor"), language));
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_FALSE(recorder->isRecording());
    }
    EXPECT_TRUE(localizedString(AudioRecorderError::kDefaultInputIsMonitorKey, InterfaceLanguage::english)
                    .startsWith(QStringLiteral("The system’s default input is what the speakers play")));
    EXPECT_EQ(recordingsOnDisk(), recordingsBefore) << "a recording of the speakers was kept";
    EXPECT_TRUE(waitUntil(
        [] {
            QByteArray outputs;
            test::runProgram(QStringLiteral("pactl"),
                             {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")},
                             &outputs);
            return outputs.trimmed().isEmpty();
        },
        3s))
        << "the speakers' monitor is recorded";

    // Choosing the microphone again makes the row green and the press record.
    settings->setSelectedMicrophoneUID(source.name());
    EXPECT_TRUE(waitUntil([&] { return row.showsGranted(); }, 30s));
    vm->startRecordingFromHotkey(services->windowTracker().frontmostApplication());
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); })) << vm->errorMessage().value_or("").toStdString();
    vm->cancelRecording();
}

TEST_F(EndToEnd, CancellingDuringRecognitionAbortsTheRequestAndTheNextDictationRunsUndisturbed)
{
    ASSERT_TRUE(source.isLoaded());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    test::PasteTarget target(/*ownClipboard=*/true);
    ASSERT_TRUE(target.waitUntilActive());
    answerReleased = false;

    const auto frontmost = services->windowTracker().frontmostApplication();
    vm->startRecordingFromHotkey(frontmost);
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }));
    ASSERT_NO_FATAL_FAILURE(speak());
    vm->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return requests.load() == 1; }));
    const QUuid item = *vm->currentHistoryItemID();
    EXPECT_EQ(server.connectionsClosedByClient(), 0);

    vm->cancelTranscription();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_FALSE(vm->isTranscriptionRunning());
    // A new dictation at once, before the cancelled recognition has ended:
    // its late ending must leave this one alone (the paste target included).
    vm->startRecordingFromHotkey(frontmost);

    // The request is aborted while the server still holds its answer.
    EXPECT_TRUE(waitUntil([&] { return server.connectionsClosedByClient() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }));
    ASSERT_NO_FATAL_FAILURE(speak());
    vm->stopRecording();
    ASSERT_TRUE(vm->state().isTranscribing());
    ASSERT_TRUE(waitUntil([&] { return requests.load() == 2; }));
    releaseAnswer();

    ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); })) << vm->errorMessage().value_or("").toStdString();
    EXPECT_EQ(target.text(), QString::fromUtf8(kProcessed));
    EXPECT_FALSE(vm->errorMessage().has_value());
    ASSERT_FALSE(history->items().isEmpty());
    EXPECT_NE(history->items().first().id, item);
    EXPECT_EQ(history->items().first().text, QString::fromUtf8(kProcessed));
    // The cancelled dictation got no text and keeps its audio for a retry.
    EXPECT_TRUE(history->item(item)->text.isEmpty());
    EXPECT_TRUE(history->item(item)->hasAudioFile());
    EXPECT_EQ(readClipboard(), QByteArray("text the user copied"));
}
