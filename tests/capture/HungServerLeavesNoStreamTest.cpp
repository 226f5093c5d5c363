// SPDX-License-Identifier: MIT
// Every way the recorder opens the microphone, against a real PulseAudio
// daemon of the test's own that freezes (SIGSTOP, as a stuck audio device can
// leave it) just as the stream is asked for, and wakes again (SIGCONT) after
// the recorder gave up: the server then makes the stream it was asked for,
// and the recorder must end it, or the microphone stays open while the app
// is idle.
#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"
#include "support/FreezesAtTheNextOpen.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <QFuture>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

struct OpenPath {
    const char* name;
    // Opens the microphone the way this path does.
    std::function<void(AudioRecorder&)> open;
    // The path has given up on the hung server (and says so as it should).
    std::function<bool(AudioRecorder&)> gaveUp;
};

std::optional<QFuture<void>> probe;
std::optional<std::optional<AudioRecorderError>> startAnswer;

AudioRecorderError::Kind probeRefusal(const QFuture<void>& future)
{
    try {
        QFuture<void>(future).waitForFinished();
    } catch (const AudioRecorderError& error) {
        return error.kind();
    }
    return AudioRecorderError::Kind::CaptureFailed;
}

const OpenPath kOpenPaths[] = {
    {"ThePermissionProbe",
     [](AudioRecorder& recorder) { probe = recorder.requestMicrophonePermissionIfNeeded(QString()); },
     [](AudioRecorder&) {
         return probe->isFinished() && probeRefusal(*probe) == AudioRecorderError::Kind::SoundServerNotAnswering;
     }},
    {"TheRecordingsStart",
     [](AudioRecorder& recorder) {
         recorder.startRecordingInBackground(QString(),
                                             [](std::optional<AudioRecorderError> error) { startAnswer = error; });
     },
     [](AudioRecorder& recorder) {
         return startAnswer.has_value() && startAnswer->has_value()
                && (*startAnswer)->kind() == AudioRecorderError::Kind::SoundServerNotAnswering
                && !recorder.isRecording();
     }},
    {"TheWarmUp", [](AudioRecorder& recorder) { recorder.warmUpInput(QString()); },
     [](AudioRecorder& recorder) { return !recorder.isWarmingUpInput() && !recorder.hasWarmedUpInput(); }},
    {"TheLevelMeter", [](AudioRecorder& recorder) { recorder.startMonitoring(QString()); },
     [](AudioRecorder& recorder) { return !recorder.isMonitorOpening() && !recorder.isMonitoring(); }},
};

class AnOpenGivenUpOnAHungSoundServer : public ::testing::TestWithParam<OpenPath> {};

} // namespace

TEST_P(AnOpenGivenUpOnAHungSoundServer, LeavesNoStreamOnTheServerOnceItAnswersAgain)
{
    const OpenPath& path = GetParam();
    PrivateSoundServer server(QStringLiteral("given-up-") + QString::fromLatin1(path.name));
    ASSERT_TRUE(server.isReady());
    auto backend = std::make_shared<FreezesAtTheNextOpen>(server);
    AudioRecorder recorder(backend);
    ASSERT_TRUE(waitUntil([&] { return !recorder.isListingMicrophones(); }));
    ASSERT_FALSE(recorder.microphoneListUnreadable());
    probe.reset();
    startAnswer.reset();

    backend->freezeNext = true;
    path.open(recorder);
    const auto resume = qScopeGuard([&] { server.resume(); });
    ASSERT_TRUE(waitUntil([&] { return path.gaveUp(recorder); }, 30s)) << "the open did not give up as it should";
    ASSERT_TRUE(backend->froze) << "the server was not frozen when the stream was asked for";

    server.resume();
    // A question on the recorder's own connection: once it is answered, the
    // server has also handled the stream it was asked for before.
    recorder.refreshAvailableMicrophones();
    ASSERT_TRUE(waitUntil([&] { return !recorder.isListingMicrophones(); }, 30s));
    ASSERT_FALSE(recorder.microphoneListUnreadable());
    // The level meter comes back by itself once the server lists a
    // microphone again; its new stream is its own, not the one given up.
    recorder.stopMonitoring(true);
    ASSERT_TRUE(waitUntil([&] { return !recorder.isAskingServer(); }, 30s));
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s))
        << PrivateSoundServer::recordStreams() << " record stream(s) of the app left open on the server";
}

INSTANTIATE_TEST_SUITE_P(EveryPath, AnOpenGivenUpOnAHungSoundServer, ::testing::ValuesIn(kOpenPaths),
                         [](const ::testing::TestParamInfo<OpenPath>& info) { return std::string(info.param.name); });
