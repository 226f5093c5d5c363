// SPDX-License-Identifier: MIT
// Starting a dictation's recording against a real PulseAudio daemon of the
// test's own, which the test stops with SIGSTOP as a stuck audio device can
// leave a sound server: it takes connections and answers nothing.
#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"
#include "dictation/AudioRecorderSession.h"
#include "platform/PlatformFactory.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

using StartAnswer = std::optional<RecorderStartFailure>;

QStringList recordingFiles()
{
    return QDir(AudioRecorder::recordingsDirectory()).entryList(QDir::Files);
}

// A start on the awake server answers without a failure, records, and its
// stop leaves the recording's file.
void expectANewStartRecords(AudioRecorder& recorder, AudioRecorderSession& session)
{
    std::optional<StartAnswer> answer;
    session.startRecording(QString(), [&](StartAnswer failure) { answer = failure; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30s));
    EXPECT_FALSE(answer->has_value()) << (*answer)->description.toStdString();
    EXPECT_TRUE(recorder.isRecording());
    const std::optional<QString> file = session.stopRecording();
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(QFile::exists(*file));
    QFile::remove(*file);
}

} // namespace

TEST(RecorderStartWithAHungSoundServer, TheEventLoopRunsWhileTheServerIsAskedAndTheStartFailsAsUsualLeavingNothing)
{
    test::PrivateSoundServer server(QStringLiteral("hung-recorder-pulse"));
    ASSERT_TRUE(server.isReady());
    AudioRecorder recorder(PlatformFactory::createAudioSourceBackend());
    AudioRecorderSession session(recorder);
    const QStringList before = recordingFiles();

    ASSERT_TRUE(server.hang());
    std::optional<StartAnswer> answer;
    QElapsedTimer held;
    held.start();
    session.startRecording(QString(), [&](StartAnswer failure) { answer = failure; });
    const qint64 heldMs = held.elapsed();
    std::optional<bool> pendingWhenTheNextEventRan;
    QTimer::singleShot(0, [&] { pendingWhenTheNextEventRan = !answer.has_value(); });
    ASSERT_TRUE(waitUntil([&] { return pendingWhenTheNextEventRan.has_value(); }));
    EXPECT_TRUE(*pendingWhenTheNextEventRan) << "the event loop waited for the hung sound server";
    RecordProperty("MainThreadHeldMs", static_cast<int>(heldMs));
    EXPECT_FALSE(recorder.isRecording());

    // The server never answers: the start fails as it always did.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30s));
    ASSERT_TRUE(answer->has_value()) << "a hung server records nothing";
    EXPECT_FALSE((*answer)->microphoneRefused);
    EXPECT_EQ((*answer)->localizationKey,
              AudioRecorderError(AudioRecorderError::Kind::SoundServerUnavailable, QString()).localizationKey());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isStartPending());
    EXPECT_EQ(recordingFiles(), before) << "a failed start leaves no file";

    // Once the server wakes, a new start records.
    server.resume();
    expectANewStartRecords(recorder, session);
}

TEST(RecorderStartWithAHungSoundServer, AStartCancelledWhileTheServerIsAskedNeverAnswersAndLeavesNothing)
{
    test::PrivateSoundServer server(QStringLiteral("cancelled-recorder-pulse"));
    ASSERT_TRUE(server.isReady());
    AudioRecorder recorder(PlatformFactory::createAudioSourceBackend());
    AudioRecorderSession session(recorder);
    const QStringList before = recordingFiles();

    ASSERT_TRUE(server.hang());
    int cancelledAnswers = 0;
    session.startRecording(QString(), [&](StartAnswer) { ++cancelledAnswers; });
    EXPECT_TRUE(recorder.isStartPending());
    session.cancelStart();
    EXPECT_FALSE(recorder.isStartPending());
    server.resume();

    // The cancelled start's answer comes back (its stream, or the server's
    // silence) and is dropped: no answer, no recording, no file.
    ASSERT_TRUE(waitUntil([&] { return recorder.findChildren<QFutureWatcherBase*>().isEmpty(); }, 30s))
        << "the cancelled start came back";
    EXPECT_EQ(cancelledAnswers, 0);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recordingFiles(), before);

    // A start after it records.
    expectANewStartRecords(recorder, session);
    EXPECT_EQ(cancelledAnswers, 0);
}
