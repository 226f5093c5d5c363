// SPDX-License-Identifier: MIT
// A real PulseAudio daemon whose only source is a null sink's monitor, as a
// desktop with speakers and no microphone has (PulseAudio then makes the
// monitor the default input): the recorder must not record what the
// speakers play, by any way it opens the input, and a microphone plugged in
// later is recorded without a restart. And one whose default input was set
// to the monitor while a microphone stays connected: the microphone chosen
// in the settings is what every way opens, and "System default" is refused
// by each of them alike.
#include "PipeSource.h"

#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"
#include "platform/PlatformFactory.h"
#include "support/PrivateSoundServer.h"
#include "support/RecordingSoFar.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFuture>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

int recordingsOnDisk()
{
    return int(QDir(AudioRecorder::recordingsDirectory()).entryList({QStringLiteral("*.wav")}, QDir::Files).size());
}

// The answer comes on this thread's event loop, which runs while it waits.
std::optional<AudioRecorderError::Kind> refusal(const QFuture<void>& future)
{
    if (!waitUntil([&] { return future.isFinished(); }, 30s))
        return AudioRecorderError::Kind::SoundServerNotAnswering;
    try {
        QFuture<void>(future).waitForFinished();
    } catch (const AudioRecorderError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Starts a recording as a press does and waits for the server's answer.
std::optional<AudioRecorderError> startAndWait(AudioRecorder& recorder, const QString& uid)
{
    std::optional<std::optional<AudioRecorderError>> answer;
    recorder.startRecordingInBackground(uid, [&](std::optional<AudioRecorderError> error) { answer = error; });
    if (!waitUntil([&] { return answer.has_value(); }, 30s))
        return AudioRecorderError(AudioRecorderError::Kind::SoundServerNotAnswering, QStringLiteral("no answer"));
    return *answer;
}

class OnlyAMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isReady());
        QByteArray sources;
        ASSERT_EQ(runProgram(QStringLiteral("pactl"),
                             {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &sources),
                  0);
        ASSERT_EQ(sources.count('\n'), 1) << sources.toStdString();
        ASSERT_TRUE(sources.contains("qrv_null_sink.monitor")) << sources.toStdString();
        recorder.emplace(PlatformFactory::createAudioSourceBackend());
        ASSERT_TRUE(waitUntil([&] { return !recorder->isAskingServer(); }));
    }

    PrivateSoundServer server{QStringLiteral("monitor-only"), PrivateSoundServer::Inputs::monitorOnly};
    std::optional<AudioRecorder> recorder;
};

} // namespace

TEST_F(OnlyAMonitor, NoMicrophoneIsListedAndThePermissionIsRefused)
{
    EXPECT_FALSE(recorder->microphoneListUnreadable());
    EXPECT_TRUE(recorder->noMicrophoneListed());
    EXPECT_EQ(recorder->availableMicrophones(),
              (QList<MicrophoneDevice>{{QString(), AudioRecorder::kSystemDefaultName}}));
    EXPECT_EQ(refusal(recorder->requestMicrophonePermissionIfNeeded(QString())),
              AudioRecorderError::Kind::NoMicrophone);
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s));
}

TEST_F(OnlyAMonitor, ARecordingIsRefusedWhicheverDeviceIsChosenAndAChosenOneIsNamed)
{
    const int before = recordingsOnDisk();
    struct Chosen {
        QString uid;
        AudioRecorderError::Kind kind;
        QString key;
    };
    const Chosen chosen[] = {
        {QString(), AudioRecorderError::Kind::NoMicrophone, AudioRecorderError::kNoMicrophoneKey},
        {QStringLiteral("qrv_unplugged_microphone"), AudioRecorderError::Kind::ChosenMicrophoneMissing,
         AudioRecorderError::kChosenMicrophoneMissingNoneOtherKey},
        {QStringLiteral("qrv_null_sink.monitor"), AudioRecorderError::Kind::ChosenMicrophoneMissing,
         AudioRecorderError::kChosenMicrophoneMissingNoneOtherKey},
    };
    for (const Chosen& row : chosen) {
        const QString& uid = row.uid;
        SCOPED_TRACE(uid.toStdString());
        const std::optional<AudioRecorderError> error = startAndWait(*recorder, uid);
        ASSERT_TRUE(error.has_value()) << "the speakers' monitor was recorded";
        EXPECT_EQ(error->kind(), row.kind) << error->description().toStdString();
        EXPECT_EQ(error->localizationKey(), row.key);
        if (!uid.isEmpty()) {
            EXPECT_EQ(error->detail(), uid) << "a source never listed is called by its identifier";
        }
        EXPECT_TRUE(error->isMicrophoneUnusable());
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s))
            << PrivateSoundServer::recordStreams() << " record stream(s) left on the monitor";
    }
    EXPECT_EQ(recordingsOnDisk(), before) << "a recording file was left behind";
}

TEST_F(OnlyAMonitor, TheLevelMeterAndTheWarmUpLeaveTheMonitorAlone)
{
    recorder->startMonitoring(QString());
    ASSERT_TRUE(waitUntil([&] { return !recorder->isMonitorOpening(); }));
    EXPECT_FALSE(recorder->isMonitoring());
    recorder->warmUpInput(QString());
    ASSERT_TRUE(waitUntil([&] { return !recorder->isWarmingUpInput(); }));
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s));
    EXPECT_EQ(recorder->currentMicrophoneLevel(), 0.0);
}

TEST_F(OnlyAMonitor, AMicrophonePluggedInLaterIsListedAndRecordedWithoutARestart)
{
    ASSERT_TRUE(startAndWait(*recorder, QString()).has_value());

    PipeSource microphone(QStringLiteral("qrv_plugged_in_later"));
    ASSERT_TRUE(microphone.isLoaded());
    recorder->refreshAvailableMicrophones();
    ASSERT_TRUE(waitUntil([&] { return !recorder->isListingMicrophones(); }));
    EXPECT_FALSE(recorder->noMicrophoneListed());
    QStringList ids;
    for (const MicrophoneDevice& device : recorder->availableMicrophones())
        ids << device.id;
    EXPECT_EQ(ids, (QStringList{QString(), microphone.name()}));

    EXPECT_FALSE(refusal(recorder->requestMicrophonePermissionIfNeeded(QString())).has_value());
    const std::optional<AudioRecorderError> error = startAndWait(*recorder, QString());
    ASSERT_FALSE(error.has_value()) << error->description().toStdString();
    const auto speech = speechSamples(QStringLiteral("en"), QStringLiteral("plugged in"));
    ASSERT_FALSE(speech.empty());
    ASSERT_TRUE(microphone.write(speech));
    ASSERT_TRUE(waitUntil([&] { return recorder->speechDuration() >= 0.3; }));
    const std::optional<QString> path = recorder->stopRecording();
    ASSERT_TRUE(path.has_value());
    const auto recorded = wavSamples(*path);
    ASSERT_FALSE(recorded.empty());
    ASSERT_LE(recorded.size(), speech.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), speech.begin()))
        << "the recording holds something other than what the microphone heard";
}

TEST_F(OnlyAMonitor, AMicrophoneUnpluggedDuringARecordingEndsItRatherThanRecordTheSpeakers)
{
    std::optional<PipeSource> microphone;
    microphone.emplace(QStringLiteral("qrv_unplugged_while_recording"));
    ASSERT_TRUE(microphone->isLoaded());
    std::optional<QString> interruption;
    QObject::connect(&*recorder, &AudioRecorder::recordingInterrupted,
                     [&](const QString& reason) { interruption = reason; });
    const std::optional<AudioRecorderError> error = startAndWait(*recorder, QString());
    ASSERT_FALSE(error.has_value()) << error->description().toStdString();
    const auto speech = speechSamples(QStringLiteral("en"), QStringLiteral("before it went"));
    ASSERT_FALSE(speech.empty());
    ASSERT_TRUE(microphone->write(speech));
    ASSERT_TRUE(waitUntil([&] { return recorder->speechDuration() >= 0.3; }));

    // The server moves the recording to what is left: the monitor.
    microphone.reset();
    ASSERT_TRUE(waitUntil([&] { return interruption.has_value(); }, 30s))
        << "the recording went on from the speakers' monitor";
    const std::optional<QString> path = recorder->stopRecording();
    ASSERT_TRUE(path.has_value()) << "what was heard before is kept";
    ASSERT_TRUE(recorder->lastRecordingError().has_value());
    EXPECT_EQ(recorder->lastRecordingError()->kind(), AudioRecorderError::Kind::CaptureInterrupted);
    const auto recorded = wavSamples(*path);
    ASSERT_FALSE(recorded.empty());
    ASSERT_LE(recorded.size(), speech.size()) << "the speakers' monitor was recorded after the microphone went";
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), speech.begin()));
}

namespace {

// The default input set to the null sink's monitor (as screen recorders and
// some desktop settings do), a microphone connected beside it.
class AMonitorDefaultBesideAMicrophone : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isReady());
        ASSERT_TRUE(microphone.isLoaded());
        ASSERT_EQ(runProgram(QStringLiteral("pactl"),
                             {QStringLiteral("set-default-source"), QStringLiteral("qrv_null_sink.monitor")}),
                  0);
        recorder.emplace(PlatformFactory::createAudioSourceBackend());
        ASSERT_TRUE(waitUntil([&] { return !recorder->isAskingServer(); }));
    }

    bool noStreamLeft() const
    {
        return waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s);
    }

    PrivateSoundServer server{QStringLiteral("monitor-default")};
    PipeSource microphone{QStringLiteral("qrv_beside_the_monitor")};
    std::optional<AudioRecorder> recorder;
};

} // namespace

TEST_F(AMonitorDefaultBesideAMicrophone, TheChosenMicrophoneIsWhatThePressTheMeterAndTheWarmUpOpen)
{
    const QString chosen = microphone.name();
    EXPECT_EQ(recorder->inputFor(chosen).refusal, CaptureOpenFailure::None);
    EXPECT_EQ(recorder->inputFor(chosen).source, chosen);

    EXPECT_FALSE(refusal(recorder->requestMicrophonePermissionIfNeeded(chosen)).has_value());
    recorder->warmUpInput(chosen);
    ASSERT_TRUE(waitUntil([&] { return recorder->hasWarmedUpInput(); }));
    recorder->startMonitoring(chosen);
    ASSERT_TRUE(waitUntil([&] { return !recorder->isMonitorOpening(); }));
    EXPECT_TRUE(recorder->isMonitoring());
    const auto tone = speechSamples(QStringLiteral("en"), QStringLiteral("level"));
    ASSERT_FALSE(tone.empty());
    ASSERT_TRUE(microphone.write(tone));
    EXPECT_TRUE(waitUntil([&] { return recorder->currentMicrophoneLevel() > 0.0; })) << "the meter hears nothing";

    const RecordingSoFar recording;
    const std::optional<AudioRecorderError> error = startAndWait(*recorder, chosen);
    ASSERT_FALSE(error.has_value()) << error->description().toStdString();
    const auto speech = speechSamples(QStringLiteral("en"), QStringLiteral("the chosen microphone"));
    ASSERT_FALSE(speech.empty());
    ASSERT_TRUE(microphone.write(speech));
    ASSERT_TRUE(microphone.write(silence(0.3)));
    // Stopped once the whole phrase is in the recording, however slowly it
    // is taken from the microphone; the meter's leftovers may come first.
    ASSERT_TRUE(waitUntil([&] { return recording.holds(speech); }))
        << "the chosen microphone was not what was recorded: " << recording.samples().size() << " samples";
    const std::optional<QString> path = recorder->stopRecording();
    ASSERT_TRUE(path.has_value());
    const auto recorded = wavSamples(*path);
    EXPECT_NE(std::search(recorded.begin(), recorded.end(), speech.begin(), speech.end()), recorded.end())
        << "the kept recording lost some of the phrase";
    EXPECT_TRUE(noStreamLeft());
}

TEST_F(AMonitorDefaultBesideAMicrophone, TheSystemDefaultIsRefusedAlikeByThePressTheMeterAndTheWarmUp)
{
    EXPECT_EQ(recorder->inputFor(QString()).refusal, CaptureOpenFailure::DefaultInputIsMonitor);
    EXPECT_EQ(refusal(recorder->requestMicrophonePermissionIfNeeded(QString())),
              AudioRecorderError::Kind::DefaultInputIsMonitor);
    const std::optional<AudioRecorderError> error = startAndWait(*recorder, QString());
    ASSERT_TRUE(error.has_value()) << "the speakers' monitor was recorded";
    EXPECT_EQ(error->kind(), AudioRecorderError::Kind::DefaultInputIsMonitor);
    EXPECT_EQ(error->localizationKey(), AudioRecorderError::kDefaultInputIsMonitorKey);
    EXPECT_TRUE(error->isMicrophoneUnusable());
    EXPECT_FALSE(recorder->isRecording());

    recorder->startMonitoring(QString());
    ASSERT_TRUE(waitUntil([&] { return !recorder->isMonitorOpening(); }));
    EXPECT_FALSE(recorder->isMonitoring());
    recorder->warmUpInput(QString());
    ASSERT_TRUE(waitUntil([&] { return !recorder->isWarmingUpInput(); }));
    EXPECT_TRUE(noStreamLeft()) << PrivateSoundServer::recordStreams() << " record stream(s) on the monitor";

    // An unplugged choice cannot stand on the monitor default either: the
    // press names the microphone that is missing, and the one beside the
    // monitor is there to choose instead.
    EXPECT_EQ(refusal(recorder->requestMicrophonePermissionIfNeeded(QStringLiteral("qrv_unplugged"))),
              AudioRecorderError::Kind::ChosenMicrophoneMissing);
    const std::optional<AudioRecorderError> unplugged = startAndWait(*recorder, QStringLiteral("qrv_unplugged"));
    ASSERT_TRUE(unplugged.has_value()) << "the speakers' monitor was recorded";
    EXPECT_EQ(unplugged->kind(), AudioRecorderError::Kind::ChosenMicrophoneMissing);
    EXPECT_EQ(unplugged->localizationKey(), AudioRecorderError::kChosenMicrophoneMissingKey);
    EXPECT_FALSE(recorder->isRecording());
}
