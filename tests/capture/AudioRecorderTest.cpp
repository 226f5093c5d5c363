// SPDX-License-Identifier: MIT
// The recorder's own rules, driven through an in-memory sound server: what it
// publishes per block, how starts fail, how stops and interruptions end.
#include "capture/AudioRecorder.h"
#include "capture/AudioLevel.h"
#include "capture/WavFormat.h"
#include "core/Localizer.h"
#include "support/FakeAudioSourceBackend.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr int kRecorderBlock = AudioRecorder::kRecordingBlockFrames;

std::vector<float> block(float value, int frames = kRecorderBlock)
{
    return std::vector<float>(static_cast<std::size_t>(frames), value);
}

class Recorder : public ::testing::Test {
protected:
    static std::shared_ptr<FakeAudioSourceBackend> makeBackend()
    {
        auto fake = std::make_shared<FakeAudioSourceBackend>();
        fake->sources = {{QStringLiteral("usb_mic"), QStringLiteral("USB Microphone")},
                         {QStringLiteral("nameless"), QString()}};
        return fake;
    }
    QStringList recordings() const { return QDir(AudioRecorder::recordingsDirectory()).entryList(QDir::Files); }
    void settle() { QCoreApplication::processEvents(); }

    std::shared_ptr<FakeAudioSourceBackend> backend = makeBackend();
    QDateTime clockNow = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
    AudioRecorder recorder{backend, nullptr, [this] { return clockNow; }};
};

} // namespace

TEST_F(Recorder, ListsSystemDefaultFirstAndOnlyNamedDevices)
{
    const QList<MicrophoneDevice> listed{{QString(), QStringLiteral("System Default")},
                                         {QStringLiteral("usb_mic"), QStringLiteral("USB Microphone")}};
    ASSERT_TRUE(waitUntil([&] { return recorder.availableMicrophones() == listed; }));
    EXPECT_FALSE(recorder.microphoneListUnreadable());
    backend->serverRunning = false;
    recorder.refreshAvailableMicrophones();
    ASSERT_TRUE(waitUntil([&] { return recorder.microphoneListUnreadable(); }));
    EXPECT_EQ(recorder.availableMicrophones(),
              (QList<MicrophoneDevice>{{QString(), QStringLiteral("System Default")}}));
    backend->serverRunning = true;
    recorder.refreshAvailableMicrophones();
    ASSERT_TRUE(waitUntil([&] { return !recorder.microphoneListUnreadable(); }));
    EXPECT_EQ(recorder.availableMicrophones(), listed);
}

TEST_F(Recorder, RecordsTheChosenDeviceByNameAndAnUnknownOneFromTheDefault)
{
    struct Row {
        QString uid;
        QString opened;
    };
    for (const Row& row : {Row{QStringLiteral("usb_mic"), QStringLiteral("usb_mic")}, Row{QString(), QString()},
                           Row{QStringLiteral("unplugged"), QString()}}) {
        recorder.startRecording(row.uid);
        ASSERT_TRUE(backend->current());
        EXPECT_EQ(backend->current()->sourceName, row.opened) << row.uid.toStdString();
        EXPECT_EQ(backend->current()->format.sampleRate, 16000);
        EXPECT_EQ(backend->current()->format.channels, 1);
        recorder.stopRecording();
    }
}

TEST_F(Recorder, PublishesLevelWaveformAndSpeechPerBlock)
{
    QSignalSpy waveform(&recorder, &AudioRecorder::waveformLevelsChanged);
    recorder.startRecording(QString());
    EXPECT_EQ(recorder.recordingStartedAt(), clockNow);

    backend->play(block(0.05f));
    settle();
    EXPECT_NEAR(recorder.currentMicrophoneLevel(), 0.05, 1e-6);
    ASSERT_EQ(recorder.waveformLevels().size(), 34);
    EXPECT_NEAR(recorder.waveformLevels().last(), 0.7, 1e-4);
    EXPECT_DOUBLE_EQ(recorder.detectedSpeechDuration(), double(kRecorderBlock) / 16000);
    EXPECT_EQ(recorder.lastVoiceActivityAt(), clockNow);

    // A block exactly at the threshold is silence: no speech, no activity.
    const std::vector<float> quiet = block(0.02f);
    recorder.setSilenceThreshold(AudioLevel::rms(quiet));
    const QDateTime heardAt = clockNow;
    clockNow = clockNow.addSecs(5);
    backend->play(quiet);
    settle();
    EXPECT_DOUBLE_EQ(recorder.detectedSpeechDuration(), double(kRecorderBlock) / 16000);
    EXPECT_EQ(recorder.lastVoiceActivityAt(), heardAt);
    EXPECT_NEAR(recorder.waveformLevels().last(), 0.28, 1e-4);
    EXPECT_NEAR(recorder.waveformLevels()[32], 0.7, 1e-4) << "the bars scroll left";
    EXPECT_EQ(waveform.count(), 2);
    EXPECT_EQ(recorder.waveformLevels().size(), 34);
}

TEST_F(Recorder, TheGainAppliesToTheFileAndTheLevel)
{
    recorder.setMicrophoneGain(2.0);
    const QString path = recorder.startRecording(QString());
    backend->play(block(0.25f));
    backend->play(block(0.75f, 10));
    recorder.stopRecording();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 44 + (kRecorderBlock + 10) * 2);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.constData() + 44);
    EXPECT_EQ(samples[0], 16384);
    EXPECT_EQ(samples[kRecorderBlock], 32767) << "1.5 is clamped to full scale";
}

TEST_F(Recorder, StopKeepsTheSpeechTimeAndDropsUpdatesThatArriveLate)
{
    const QString path = recorder.startRecording(QString());
    backend->play(block(0.3f));
    backend->play(block(0.3f));
    // Stopped before the main thread saw the two blocks: the speech time is
    // still exact, and their late updates change nothing.
    const auto stopped = recorder.stopRecording();
    settle();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(*stopped, path);
    EXPECT_DOUBLE_EQ(recorder.detectedSpeechDuration(), 2.0 * kRecorderBlock / 16000);
    EXPECT_DOUBLE_EQ(recorder.speechDuration(), recorder.detectedSpeechDuration());
    EXPECT_EQ(recorder.currentMicrophoneLevel(), 0.0);
    EXPECT_EQ(recorder.waveformLevels(), QList<double>(34, 0.08));
    EXPECT_FALSE(recorder.lastVoiceActivityAt().isValid());
    EXPECT_FALSE(recorder.recordingStartedAt().isValid());
    EXPECT_EQ(WavFormat::read(path)->frameCount(), 2 * kRecorderBlock);
    EXPECT_EQ(recorder.stopRecording(), stopped);
    EXPECT_TRUE(backend->streams.front()->closed);
}

TEST_F(Recorder, AStartThatFailsLeavesNoFileBehind)
{
    struct Row {
        const char* name;
        bool serverRunning;
        bool refuseStreams;
        AudioRecorderError::Kind kind;
    };
    const QString earlier = recorder.startRecording(QString());
    recorder.stopRecording();
    const QStringList before = recordings();
    for (const Row& row : {Row{"no server", false, false, AudioRecorderError::Kind::SoundServerUnavailable},
                           Row{"stream refused", true, true, AudioRecorderError::Kind::CaptureFailed}}) {
        backend->serverRunning = row.serverRunning;
        backend->refuseStreams = row.refuseStreams;
        try {
            recorder.startRecording(QStringLiteral("usb_mic"));
            ADD_FAILURE() << row.name;
        } catch (const AudioRecorderError& error) {
            EXPECT_EQ(error.kind(), row.kind) << row.name;
            EXPECT_FALSE(error.description().isEmpty());
        }
        EXPECT_EQ(recordings(), before) << row.name;
        EXPECT_FALSE(recorder.isRecording()) << row.name;
        EXPECT_EQ(recorder.stopRecording(), earlier) << row.name;
    }
}

TEST_F(Recorder, AnInterruptionIsReportedAtOnceAndTheAudioSoFarIsKept)
{
    QSignalSpy interrupted(&recorder, &AudioRecorder::recordingInterrupted);
    const QString path = recorder.startRecording(QString());
    backend->play(block(0.1f));
    backend->failCurrent(QStringLiteral("Connection terminated"));
    backend->failCurrent(QStringLiteral("again"));
    settle();
    ASSERT_EQ(interrupted.count(), 1);
    EXPECT_EQ(interrupted.first().first().toString(), QStringLiteral("Connection terminated"));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.stopRecording(), path);
    ASSERT_TRUE(recorder.lastRecordingError().has_value());
    EXPECT_EQ(recorder.lastRecordingError()->kind(), AudioRecorderError::Kind::CaptureInterrupted);
    EXPECT_EQ(WavFormat::read(path)->frameCount(), kRecorderBlock);

    recorder.startRecording(QString());
    EXPECT_FALSE(recorder.lastRecordingError().has_value()) << "a new recording starts clean";
    recorder.stopRecording();
}

TEST_F(Recorder, VoiceActivityCanBeMarkedFromAnyThread)
{
    const QDateTime at = clockNow.addSecs(42);
    QThread* other = QThread::create([this, at] { recorder.markVoiceActivity(at); });
    other->start();
    other->wait();
    delete other;
    EXPECT_TRUE(waitUntil([&] { return recorder.lastVoiceActivityAt() == at; }));
    recorder.markVoiceActivity(clockNow);
    EXPECT_EQ(recorder.lastVoiceActivityAt(), clockNow) << "on the owner's thread it is set at once";
}

TEST_F(Recorder, TheLevelMeterOnlyMeasuresAndGivesWayToARecording)
{
    recorder.startMonitoring(QStringLiteral("usb_mic"));
    ASSERT_TRUE(recorder.isMonitoring());
    ASSERT_TRUE(waitUntil([&] { return !recorder.isMonitorOpening(); })) << "the meter's stream opened";
    ASSERT_TRUE(recorder.isMonitoring());
    EXPECT_EQ(backend->current()->sourceName, QStringLiteral("usb_mic"));
    backend->play(block(0.05f, AudioRecorder::kMeterBlockFrames));
    settle();
    EXPECT_NEAR(recorder.currentMicrophoneLevel(), 0.05, 1e-6);
    EXPECT_EQ(recorder.waveformLevels(), QList<double>(34, 0.08)) << "the meter leaves the waveform alone";
    EXPECT_EQ(recorder.detectedSpeechDuration(), 0.0);

    recorder.startRecording(QString());
    EXPECT_FALSE(recorder.isMonitoring()) << "a recording stops the meter";
    EXPECT_NEAR(recorder.currentMicrophoneLevel(), 0.05, 1e-6) << "without resetting the level";
    recorder.startMonitoring(QString());
    EXPECT_FALSE(recorder.isMonitoring());
    recorder.stopMonitoring(true);
    EXPECT_EQ(recorder.currentMicrophoneLevel(), 0.0);
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isMonitoring()) << "the meter does not come back by itself";
}

TEST_F(Recorder, WarmUpIsMarkedDoneOnlyWhenItCouldTry)
{
    backend->serverRunning = false;
    recorder.warmUpInput(QString());
    ASSERT_TRUE(waitUntil([&] { return !recorder.isWarmingUpInput(); }));
    EXPECT_FALSE(recorder.hasWarmedUpInput()) << "no server: a later call may still run it";

    backend->serverRunning = true;
    backend->refuseStreams = true;
    QSignalSpy finished(&recorder, &AudioRecorder::warmUpFinished);
    recorder.warmUpInput(QString());
    ASSERT_TRUE(waitUntil([&] { return !recorder.isWarmingUpInput(); }));
    EXPECT_TRUE(recorder.hasWarmedUpInput()) << "a failed warm-up counts as done";
    EXPECT_FALSE(recorder.isWarmingUpInput());
    EXPECT_EQ(finished.count(), 1);
    const std::size_t opened = backend->streams.size();
    backend->refuseStreams = false;
    recorder.warmUpInput(QString());
    EXPECT_EQ(backend->streams.size(), opened);
}

TEST_F(Recorder, PermissionIsDeniedWhenTheServerRefusesTheMicrophone)
{
    backend->refuseStreams = true;
    QFuture<void> permission = recorder.requestMicrophonePermissionIfNeeded(QString());
    ASSERT_TRUE(waitUntil([&] { return permission.isFinished(); }));
    try {
        permission.waitForFinished();
        FAIL() << "refused";
    } catch (const AudioRecorderError& error) {
        EXPECT_EQ(error.kind(), AudioRecorderError::Kind::MicrophonePermissionDenied);
        EXPECT_EQ(error.description(), QStringLiteral("Microphone permission is required."));
        // What the user reads says the server opens no input and what to do,
        // not that a permission is missing.
        EXPECT_EQ(error.localizedDescription(InterfaceLanguage::russian),
                  localizedString(QStringLiteral("permission.missing.input_refused"), InterfaceLanguage::russian));
    }
}

TEST_F(Recorder, RecordingsAndTheirFolderAreTheUsersAlone)
{
    // An older version made the folder open to everyone.
    QDir().mkpath(AudioRecorder::recordingsDirectory());
    ::chmod(QFile::encodeName(AudioRecorder::recordingsDirectory()).constData(), 0755);
    const mode_t oldMask = ::umask(022);
    recorder.startRecording(QString());
    const std::optional<QString> file = recorder.stopRecording();
    ::umask(oldMask);
    ASSERT_TRUE(file);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(*file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(AudioRecorder::recordingsDirectory()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
