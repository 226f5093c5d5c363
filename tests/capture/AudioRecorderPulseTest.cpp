// SPDX-License-Identifier: MIT
// The recorder against a real PulseAudio daemon: pipe sources play speech
// made by espeak-ng and silence, and the recordings must hold exactly that.
#include "PipeSource.h"

#include "capture/AudioLevel.h"
#include "capture/AudioRecorder.h"
#include "capture/WavFormat.h"
#include "core/DiagnosticLog.h"
#include "platform/PlatformFactory.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <span>
#include <sys/resource.h>

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr int kBlock = AudioRecorder::kRecordingBlockFrames;

std::vector<std::int16_t> concat(std::initializer_list<std::vector<std::int16_t>> parts)
{
    std::vector<std::int16_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The speech time the recorder must report for these samples: whole blocks
// from the first sample on, measured as the recorder measures them.
double expectedSpeechSeconds(const std::vector<std::int16_t>& samples, float threshold)
{
    double seconds = 0;
    std::vector<float> block(kBlock);
    for (std::size_t start = 0; start + kBlock <= samples.size(); start += kBlock) {
        for (int i = 0; i < kBlock; ++i)
            block[i] = samples[start + i] / 32768.0f;
        if (AudioLevel::rms(block) > threshold)
            seconds += double(kBlock) / 16000;
    }
    return seconds;
}

std::int64_t framesInFile(const QString& path)
{
    const auto info = WavFormat::read(path);
    return info ? info->frameCount() : 0;
}

QString pactlOutput(const QStringList& args)
{
    QByteArray out;
    runProgram(QStringLiteral("pactl"), args, &out);
    return QString::fromUtf8(out).trimmed();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files);
}

class AudioRecorderPulse : public ::testing::Test {
protected:
    void SetUp() override { backend = PlatformFactory::createAudioSourceBackend(); }

    // Feeds `samples`, waits until all but the last partial block are in the
    // file, and stops.
    std::optional<QString> recordFed(AudioRecorder& recorder, PipeSource& source,
                                     const std::vector<std::int16_t>& samples, QString* startedPath = nullptr)
    {
        int blocksShown = 0;
        const auto counter = QObject::connect(&recorder, &AudioRecorder::waveformLevelsChanged, [&] { ++blocksShown; });
        const QString path = recorder.startRecording(source.name());
        if (startedPath)
            *startedPath = path;
        EXPECT_TRUE(source.write(samples));
        // Every whole block reaches the file and the waveform before the stop.
        const auto wanted = static_cast<std::int64_t>(samples.size()) - kBlock;
        const int wholeBlocks = static_cast<int>(samples.size() / kBlock);
        EXPECT_TRUE(waitUntil([&] { return framesInFile(path) >= wanted && blocksShown >= wholeBlocks; }))
            << "only " << framesInFile(path) << " of " << samples.size() << " frames arrived";
        QObject::disconnect(counter);
        return recorder.stopRecording();
    }

    std::shared_ptr<AudioSourceBackend> backend;
};

struct SpeechCase {
    const char* name;
    const char* voice;
    const char* text;
};

class RecordsSpeech : public AudioRecorderPulse, public ::testing::WithParamInterface<SpeechCase> {};

} // namespace

TEST_P(RecordsSpeech, TheFileHoldsExactlyWhatWasSpokenAndTheSpeechTimeFollowsTheLevel)
{
    const SpeechCase c = GetParam();
    PipeSource source(QStringLiteral("qrv_mic"));
    ASSERT_TRUE(source.isLoaded());
    const std::vector<std::int16_t> speech = speechSamples(QString::fromUtf8(c.voice), QString::fromUtf8(c.text));
    ASSERT_GT(speech.size(), 16000u) << "espeak-ng made no speech";
    const std::vector<std::int16_t> fed = concat({silence(1.0), speech, silence(1.0)});

    AudioRecorder recorder(backend);
    double loudest = 0;
    QObject::connect(&recorder, &AudioRecorder::currentMicrophoneLevelChanged,
                     [&] { loudest = std::max(loudest, recorder.currentMicrophoneLevel()); });
    QString started;
    const std::optional<QString> stopped = recordFed(recorder, source, fed, &started);

    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(*stopped, started);
    EXPECT_FALSE(recorder.lastRecordingError().has_value());
    EXPECT_TRUE(stopped->startsWith(AudioRecorder::recordingsDirectory() + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(*stopped).fileName().contains(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"))));

    // The canonical header of 16 kHz mono 16-bit PCM, sizes matching the data.
    QFile file(*stopped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 44);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(bytes.size() - 44);
    EXPECT_EQ(bytes.left(44), WavFormat::header(16000, 1, dataBytes));

    // Duration within one block of what was fed, and sample for sample the same.
    const std::vector<std::int16_t> recorded = wavSamples(*stopped);
    EXPECT_LE(std::abs(static_cast<long>(recorded.size()) - static_cast<long>(fed.size())), kBlock);
    ASSERT_LE(recorded.size(), fed.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), fed.begin())) << "the recording differs from the input";

    // Speech counts, the surrounding silence does not.
    const double expected = expectedSpeechSeconds(fed, recorder.silenceThreshold());
    EXPECT_NEAR(recorder.detectedSpeechDuration(), expected, 1e-9);
    EXPECT_DOUBLE_EQ(recorder.speechDuration(), recorder.detectedSpeechDuration());
    EXPECT_GT(expected, 0.3 * speech.size() / 16000.0);
    EXPECT_LE(expected, speech.size() / 16000.0 + double(kBlock) / 16000);
    EXPECT_GT(loudest, recorder.silenceThreshold());

    // After the stop: level and activity cleared, 34 flat bars, speech time kept.
    EXPECT_EQ(recorder.currentMicrophoneLevel(), 0.0);
    EXPECT_FALSE(recorder.lastVoiceActivityAt().isValid());
    EXPECT_FALSE(recorder.recordingStartedAt().isValid());
    EXPECT_EQ(recorder.waveformLevels(), QList<double>(34, 0.08));
    EXPECT_EQ(recorder.stopRecording(), stopped) << "a second stop returns the same file";
}

INSTANTIATE_TEST_SUITE_P(Voices, RecordsSpeech,
                         ::testing::Values(SpeechCase{"English", "en", "Please open the settings file and save it."},
                                           SpeechCase{"Russian", "ru", "Открой файл настроек и сохрани его."},
                                           SpeechCase{"Ukrainian", "uk", "Відкрий файл налаштувань і збережи його."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioRecorderPulse, SilenceIsNoSpeechAndLeavesNoVoiceActivity)
{
    PipeSource source(QStringLiteral("qrv_quiet"));
    ASSERT_TRUE(source.isLoaded());
    AudioRecorder recorder(backend);
    bool activity = false;
    QObject::connect(&recorder, &AudioRecorder::lastVoiceActivityAtChanged,
                     [&] { activity = activity || recorder.lastVoiceActivityAt().isValid(); });
    int waveformUpdates = 0;
    QObject::connect(&recorder, &AudioRecorder::waveformLevelsChanged, [&] {
        ++waveformUpdates;
        EXPECT_EQ(recorder.waveformLevels().size(), 34);
    });
    const auto stopped = recordFed(recorder, source, silence(2.0));
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(recorder.detectedSpeechDuration(), 0.0);
    EXPECT_FALSE(activity);
    EXPECT_GT(waveformUpdates, 0);
}

TEST_F(AudioRecorderPulse, NoSampleIsLostWhenTheServerHandsOverWholeSecondsWhileTheMainThreadIsBusy)
{
    PipeSource source(QStringLiteral("qrv_busy"));
    ASSERT_TRUE(source.isLoaded());
    const std::vector<std::int16_t> speech = speechSamples(QStringLiteral("en"), QStringLiteral("one two three four"));
    ASSERT_FALSE(speech.empty());
    std::vector<std::int16_t> fed;
    while (fed.size() < 20u * 16000)
        fed.insert(fed.end(), speech.begin(), speech.end());

    AudioRecorder recorder(backend);
    const QString path = recorder.startRecording(source.name());
    // Twenty one-second writes with no event processing in between: the
    // main thread is as busy as it gets while the audio keeps coming.
    for (std::size_t at = 0; at < fed.size(); at += 16000) {
        const std::size_t end = std::min(fed.size(), at + 16000);
        ASSERT_TRUE(source.write(std::vector<std::int16_t>(fed.begin() + at, fed.begin() + end)));
    }
    ASSERT_TRUE(waitUntil([&] { return framesInFile(path) >= static_cast<std::int64_t>(fed.size()) - kBlock; }));
    ASSERT_TRUE(recorder.stopRecording().has_value());
    const auto recorded = wavSamples(path);
    EXPECT_GE(recorded.size() + kBlock, fed.size());
    ASSERT_LE(recorded.size(), fed.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), fed.begin()));
}

TEST_F(AudioRecorderPulse, TheChosenMicrophoneIsRecordedByNameAndTheDefaultInputIsLeftAlone)
{
    PipeSource first(QStringLiteral("qrv_first"));
    PipeSource second(QStringLiteral("qrv_second"));
    ASSERT_TRUE(first.isLoaded() && second.isLoaded());
    const QString defaultBefore = pactlOutput({QStringLiteral("get-default-source")});

    AudioRecorder recorder(backend);
    const auto names = [&] {
        QStringList ids;
        for (const auto& device : recorder.availableMicrophones())
            ids << device.id;
        return ids;
    };
    // System Default first, both microphones, and no monitor of an output.
    ASSERT_TRUE(waitUntil([&] {
        return names().contains(QStringLiteral("qrv_first")) && names().contains(QStringLiteral("qrv_second"));
    }));
    EXPECT_EQ(recorder.availableMicrophones().first(), (MicrophoneDevice{QString(), QStringLiteral("System Default")}));
    EXPECT_TRUE(names().contains(QStringLiteral("qrv_first")));
    EXPECT_TRUE(names().contains(QStringLiteral("qrv_second")));
    for (const QString& id : names())
        EXPECT_FALSE(id.endsWith(QStringLiteral(".monitor"))) << id.toStdString();

    const auto tone = speechSamples(QStringLiteral("en"), QStringLiteral("second microphone"));
    const QString path = recorder.startRecording(QStringLiteral("qrv_second"));
    ASSERT_TRUE(first.write(silence(1.0)));
    ASSERT_TRUE(second.write(tone));
    ASSERT_TRUE(waitUntil([&] { return framesInFile(path) >= static_cast<std::int64_t>(tone.size()) - kBlock; }));
    ASSERT_TRUE(recorder.stopRecording().has_value());
    const auto recorded = wavSamples(path);
    ASSERT_LE(recorded.size(), tone.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), tone.begin()));
    EXPECT_EQ(pactlOutput({QStringLiteral("get-default-source")}), defaultBefore);
}

TEST_F(AudioRecorderPulse, AnUnknownMicrophoneRecordsFromTheDefaultInput)
{
    PipeSource source(QStringLiteral("qrv_default"));
    ASSERT_TRUE(source.isLoaded());
    ASSERT_EQ(runProgram(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), source.name()}), 0);
    AudioRecorder recorder(backend);
    const auto speech = speechSamples(QStringLiteral("en"), QStringLiteral("default input"));
    for (const QString& uid : {QString(), QStringLiteral("no_such_microphone")}) {
        const auto stopped = recordFed(recorder, source, speech);
        ASSERT_TRUE(stopped.has_value()) << uid.toStdString();
        const auto recorded = wavSamples(*stopped);
        EXPECT_GE(recorded.size() + kBlock, speech.size()) << uid.toStdString();
    }
}

TEST_F(AudioRecorderPulse, AFailedWriteFailsTheRecordingAtStop)
{
    PipeSource source(QStringLiteral("qrv_full"));
    ASSERT_TRUE(source.isLoaded());
    AudioRecorder recorder(backend);
    const QString path = recorder.startRecording(source.name());

    // The process may not grow a file past 20000 bytes: writes beyond fail
    // as they would on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_TRUE(source.write(silence(2.0)));
    const bool reachedLimit = waitUntil([&] { return QFileInfo(path).size() >= 20000; });
    const auto stopped = recorder.stopRecording();
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_TRUE(reachedLimit);
    EXPECT_FALSE(stopped.has_value()) << "a recording with lost samples must not pass as good";
    ASSERT_TRUE(recorder.lastRecordingError().has_value());
    EXPECT_EQ(recorder.lastRecordingError()->kind(), AudioRecorderError::Kind::FileWriteFailed);
    EXPECT_FALSE(recorder.stopRecording().has_value());
    EXPECT_TRUE(DiagnosticLog::readLastLines(10).join(QLatin1Char('\n')).contains(QStringLiteral("recording.write")))
        << "the failure is in the diagnostics log";
}

TEST_F(AudioRecorderPulse, WarmUpRunsOnceAndNotWhileTheLevelMeterRuns)
{
    PipeSource source(QStringLiteral("qrv_warm"));
    ASSERT_TRUE(source.isLoaded());
    AudioRecorder recorder(backend);

    recorder.startMonitoring(source.name());
    ASSERT_TRUE(recorder.isMonitoring());
    recorder.warmUpInput(source.name());
    EXPECT_FALSE(recorder.isWarmingUpInput());
    EXPECT_FALSE(recorder.hasWarmedUpInput());
    recorder.stopMonitoring(true);

    QSignalSpy finished(&recorder, &AudioRecorder::warmUpFinished);
    recorder.warmUpInput(source.name());
    EXPECT_TRUE(recorder.isWarmingUpInput());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(recorder.hasWarmedUpInput());
    EXPECT_FALSE(recorder.isWarmingUpInput());
    recorder.warmUpInput(source.name());
    EXPECT_FALSE(recorder.isWarmingUpInput());
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(AudioRecorderPulse, TheLevelMeterFollowsTheChosenMicrophoneAndYieldsToARecording)
{
    PipeSource quiet(QStringLiteral("qrv_meter_quiet"));
    PipeSource loud(QStringLiteral("qrv_meter_loud"));
    ASSERT_TRUE(quiet.isLoaded() && loud.isLoaded());
    AudioRecorder recorder(backend);
    const auto speech = speechSamples(QStringLiteral("en"), QStringLiteral("level meter"));

    double loudest = 0;
    QObject::connect(&recorder, &AudioRecorder::currentMicrophoneLevelChanged,
                     [&] { loudest = std::max(loudest, recorder.currentMicrophoneLevel()); });
    recorder.startMonitoring(quiet.name());
    recorder.startMonitoring(loud.name()); // a restart switches the microphone
    ASSERT_TRUE(recorder.isMonitoring());
    // The meter's stream opens off the main thread; what is played before it
    // runs is not heard.
    ASSERT_TRUE(waitUntil([&] { return !recorder.isMonitorOpening(); }));
    ASSERT_TRUE(recorder.isMonitoring());
    ASSERT_TRUE(quiet.write(silence(1.0)));
    ASSERT_TRUE(loud.write(speech));
    ASSERT_TRUE(waitUntil([&] { return loudest > 0.01; }));
    recorder.stopMonitoring(true);
    EXPECT_EQ(recorder.currentMicrophoneLevel(), 0.0);
    EXPECT_FALSE(recorder.isMonitoring());

    // A recording takes the input; the meter does not start beside it.
    recorder.startRecording(loud.name());
    recorder.startMonitoring(loud.name());
    EXPECT_FALSE(recorder.isMonitoring());
    recorder.stopRecording();
}

TEST_F(AudioRecorderPulse, TheMicrophoneIsAuthorisedWhenAStreamOpens)
{
    AudioRecorder recorder(backend);
    QFuture<void> permission = recorder.requestMicrophonePermissionIfNeeded(QString());
    ASSERT_TRUE(waitUntil([&] { return permission.isFinished(); }));
    EXPECT_NO_THROW(permission.waitForFinished());
}

// A daemon of the test's own, so it can be killed mid-recording.
using PrivateDaemon = PrivateSoundServer;

TEST_F(AudioRecorderPulse, ADaemonThatDiesMidRecordingGivesAClearErrorAndKeepsWhatWasRecorded)
{
    PrivateDaemon daemon;
    ASSERT_TRUE(daemon.isReady());
    auto privateBackend = PlatformFactory::createAudioSourceBackend();
    const auto speech = speechSamples(QStringLiteral("en"), QStringLiteral("before the server went away"));
    std::optional<PipeSource> source(std::in_place, QStringLiteral("qrv_dying"));
    ASSERT_TRUE(source->isLoaded());

    AudioRecorder recorder(privateBackend);
    QSignalSpy interrupted(&recorder, &AudioRecorder::recordingInterrupted);
    const QString path = recorder.startRecording(source->name());
    ASSERT_TRUE(source->write(speech));
    ASSERT_TRUE(waitUntil([&] { return framesInFile(path) >= static_cast<std::int64_t>(speech.size()) - kBlock; }));
    daemon.kill();
    ASSERT_TRUE(waitUntil([&] { return interrupted.count() == 1; }));
    EXPECT_FALSE(interrupted.first().first().toString().isEmpty());

    const auto stopped = recorder.stopRecording();
    ASSERT_TRUE(stopped.has_value()) << "what was recorded before is kept";
    EXPECT_EQ(*stopped, path);
    ASSERT_TRUE(recorder.lastRecordingError().has_value());
    EXPECT_EQ(recorder.lastRecordingError()->kind(), AudioRecorderError::Kind::CaptureInterrupted);
    const auto recorded = wavSamples(path);
    EXPECT_GE(recorded.size() + kBlock, speech.size());
    ASSERT_LE(recorded.size(), speech.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), speech.begin()));

    // The server is gone now: the next start fails clearly and leaves no file.
    source.reset();
    const QStringList before = filesIn(AudioRecorder::recordingsDirectory());
    try {
        recorder.startRecording(QString());
        FAIL() << "a start without a sound server must fail";
    } catch (const AudioRecorderError& error) {
        EXPECT_EQ(error.kind(), AudioRecorderError::Kind::SoundServerUnavailable);
        EXPECT_FALSE(error.localizationKey().isEmpty());
    }
    EXPECT_EQ(filesIn(AudioRecorder::recordingsDirectory()), before);
    EXPECT_FALSE(recorder.isRecording());

    // Devices: only the system default entry; permission: the server's absence, said plainly.
    recorder.refreshAvailableMicrophones();
    ASSERT_TRUE(waitUntil([&] { return recorder.microphoneListUnreadable(); }));
    EXPECT_EQ(recorder.availableMicrophones(),
              QList<MicrophoneDevice>({MicrophoneDevice{QString(), QStringLiteral("System Default")}}));
    QFuture<void> permission = recorder.requestMicrophonePermissionIfNeeded(QString());
    ASSERT_TRUE(waitUntil([&] { return permission.isFinished(); }));
    try {
        permission.waitForFinished();
        FAIL() << "no server, no microphone";
    } catch (const AudioRecorderError& error) {
        EXPECT_EQ(error.kind(), AudioRecorderError::Kind::SoundServerUnavailable);
    }
}
