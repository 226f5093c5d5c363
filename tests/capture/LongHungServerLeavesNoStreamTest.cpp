// SPDX-License-Identifier: MIT
// A sound server that hangs longer than the client library waits for an
// answer (libpulse gives up on a reply after a fixed 30 s, which no setting
// shortens): the test's own PulseAudio daemon is frozen (SIGSTOP) just as a
// recording and a sound ask for their streams, and woken (SIGCONT) 40 s
// later. The server then makes the streams it was asked for, which libpulse
// has forgotten by then; none of them may stay open while the app is idle,
// and none of the app's other streams on the same connection may end with
// them. This takes the real 40 s, and 31 s more.
#include "PipeSource.h"

#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulsePlaybackStream.h"
#include "support/FreezesAtTheNextOpen.h"
#include "support/PrivateSoundServer.h"
#include "support/RecordingSoFar.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

// Longer than libpulse's own reply limit of 30 s, with room for a loaded
// machine to run its timer late.
constexpr auto kHang = 40s;

// A square wave whose RMS is `level` of full scale.
std::vector<std::int16_t> tone(double level, int frames)
{
    const auto amplitude = static_cast<std::int16_t>(std::lround(level * 32768.0));
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = (i / 20) % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude);
    return samples;
}

// Why a finished microphone check refused the microphone, if it did.
std::optional<AudioRecorderError::Kind> checkRefusal(const QFuture<void>& future)
{
    try {
        QFuture<void>(future).waitForFinished();
    } catch (const AudioRecorderError& error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

TEST(AHangLongerThanTheClientLibraryWaits, LeavesNoStreamOfTheAppOnTheServerOnceItAnswersAgain)
{
    PrivateSoundServer server(QStringLiteral("long-hang"));
    ASSERT_TRUE(server.isReady());
    auto backend = std::make_shared<FreezesAtTheNextOpen>(server);
    AudioRecorder recorder(backend);
    ASSERT_TRUE(waitUntil([&] { return !recorder.isListingMicrophones(); }));
    ASSERT_FALSE(recorder.microphoneListUnreadable());
    // A sound's connection, ready before the hang, as the app's sounds keep
    // theirs.
    auto sounds = std::make_shared<pulse::PulseConnection>();
    {
        pulse::PulseConnection::Lock lock(*sounds);
        QString error;
        ASSERT_NE(sounds->ensureConnected(&error), nullptr) << error.toStdString();
    }

    // A press: the recording's stream is asked for as the server freezes.
    std::optional<std::optional<AudioRecorderError>> startAnswer;
    backend->freezeNext = true;
    recorder.startRecordingInBackground(QString(),
                                        [&](std::optional<AudioRecorderError> error) { startAnswer = error; });
    const auto resume = qScopeGuard([&] { server.resume(); });
    QElapsedTimer frozen;
    frozen.start();
    // A sound asked for meanwhile, and let go once it could not start.
    {
        QString error;
        auto sound = pulse::PulsePlaybackStream::start(sounds, QByteArray(3200, '\0'), 16000, 1, {}, &error);
        ASSERT_NE(sound, nullptr) << error.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return startAnswer.has_value(); }, 30s));
    ASSERT_TRUE(backend->froze) << "the server was not frozen when the stream was asked for";
    ASSERT_TRUE(startAnswer->has_value());
    EXPECT_EQ((*startAnswer)->kind(), AudioRecorderError::Kind::SoundServerNotAnswering);
    EXPECT_FALSE(recorder.isRecording());

    // The server stays frozen past the client library's reply limit.
    ASSERT_TRUE(waitUntil([&] { return std::chrono::milliseconds(frozen.elapsed()) >= kHang; }, kHang + 30s));
    server.resume();
    // A fresh client's round trip: the server has handled what the app's
    // connections left in its queue before it answers this.
    QByteArray info;
    ASSERT_EQ(runProgram(QStringLiteral("pactl"), {QStringLiteral("info")}, &info), 0);
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s))
        << PrivateSoundServer::recordStreams() << " record stream(s) of the app left open on the server";
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::playbackStreams() == 0; }, 3s))
        << PrivateSoundServer::playbackStreams() << " playback stream(s) of the app left open on the server";

    // The next press records, and once it stops nothing stays open either.
    std::optional<std::optional<AudioRecorderError>> nextAnswer;
    recorder.startRecordingInBackground(QString(),
                                        [&](std::optional<AudioRecorderError> error) { nextAnswer = error; });
    ASSERT_TRUE(waitUntil([&] { return nextAnswer.has_value(); }, 30s));
    ASSERT_FALSE(nextAnswer->has_value()) << (*nextAnswer)->description().toStdString();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 1; }));
    EXPECT_TRUE(recorder.stopRecording().has_value());
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s))
        << PrivateSoundServer::recordStreams() << " record stream(s) of the app left open after the next dictation";
}

TEST(AHangLongerThanTheClientLibraryWaits, EndsOnlyTheGivenUpStreamAndAPressWaitingMeanwhileRecordsAfterTheResume)
{
    PrivateSoundServer server(QStringLiteral("long-hang-press"));
    ASSERT_TRUE(server.isReady());
    PipeSource microphone(QStringLiteral("qrv_long_hang_microphone"));
    ASSERT_TRUE(microphone.isLoaded());
    auto backend = std::make_shared<FreezesAtTheNextOpen>(server);
    AudioRecorder recorder(backend);
    ASSERT_TRUE(waitUntil([&] { return !recorder.isListingMicrophones(); }));
    ASSERT_FALSE(recorder.microphoneListUnreadable());

    // The settings' level meter listens on the recorder's connection.
    recorder.startMonitoring(microphone.name());
    ASSERT_TRUE(waitUntil([&] { return recorder.isMonitoring() && !recorder.isMonitorOpening(); }));
    const auto meterShows = [&](double level) {
        return waitUntil([&] {
            EXPECT_TRUE(microphone.write(tone(level, AudioRecorder::kMeterBlockFrames * 4)));
            return std::abs(recorder.currentMicrophoneLevel() - level) < level * 0.05;
        });
    };
    ASSERT_TRUE(meterShows(0.01)) << recorder.currentMicrophoneLevel();

    // A press whose microphone check is asked for as the server freezes: it
    // is given up, told as a server that does not answer.
    backend->freezeNext = true;
    const QFuture<void> givenUp = recorder.requestMicrophonePermissionIfNeeded(microphone.name());
    const auto resume = qScopeGuard([&] { server.resume(); });
    ASSERT_TRUE(waitUntil([&] { return givenUp.isFinished(); }, 30s));
    ASSERT_TRUE(backend->froze) << "the server was not frozen when the stream was asked for";
    EXPECT_EQ(checkRefusal(givenUp), AudioRecorderError::Kind::SoundServerNotAnswering);

    // A second press 28 s into the hang waits in its own window; libpulse
    // gives up on the first press's stream at 30 s, and the server answers
    // again at 31 s, within the second press's window.
    ASSERT_TRUE(waitUntil([&] { return backend->frozen.elapsed() >= 28000; }, 60s));
    const QFuture<void> waiting = recorder.requestMicrophonePermissionIfNeeded(microphone.name());
    ASSERT_TRUE(waitUntil([&] { return backend->frozen.elapsed() >= 31000; }, 60s));
    const auto told = [](const QFuture<void>& check) {
        const std::optional<AudioRecorderError::Kind> kind = checkRefusal(check);
        return kind ? AudioRecorderError(*kind).localizedDescription(InterfaceLanguage::english).toStdString()
                    : std::string("nothing");
    };
    ASSERT_FALSE(waiting.isFinished()) << "the press waiting meanwhile ended before the server answered, told: "
                                       << told(waiting);
    server.resume();
    ASSERT_TRUE(waitUntil([&] { return waiting.isFinished(); }, 30s));
    ASSERT_FALSE(checkRefusal(waiting).has_value()) << "the press waiting meanwhile was refused: " << told(waiting);
    // The level meter goes on on the same connection.
    EXPECT_TRUE(recorder.isMonitoring());
    EXPECT_TRUE(meterShows(0.02)) << "the level meter stopped with the given-up stream";

    // The press records what the microphone hears, and only the recording
    // is left on the server: the given-up stream was ended.
    std::optional<std::optional<AudioRecorderError>> started;
    const RecordingSoFar recording;
    recorder.startRecordingInBackground(microphone.name(),
                                        [&](std::optional<AudioRecorderError> error) { started = error; });
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 30s));
    ASSERT_FALSE(started->has_value()) << (*started)->description().toStdString();
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 1; }, 3s))
        << PrivateSoundServer::recordStreams() << " record stream(s) on the server while one recording runs";
    const auto speech = tone(0.1, AudioRecorder::kSampleRate);
    ASSERT_TRUE(microphone.write(speech));
    ASSERT_TRUE(microphone.write(silence(0.3)));
    // Stopped once the whole tone is in the recording, however slowly it is
    // taken from the microphone.
    ASSERT_TRUE(waitUntil([&] { return recording.holds(speech); }))
        << recording.samples().size() << " samples recorded";
    const std::optional<QString> path = recorder.stopRecording();
    ASSERT_TRUE(path.has_value());
    // What the meter had not read yet (a quieter tone) may come first; the
    // rest is what the microphone heard after the press, all of it.
    const auto recorded = wavSamples(*path);
    const auto heard = std::count_if(recorded.begin(), recorded.end(),
                                     [loud = std::abs(speech.front())](std::int16_t sample) {
                                         return std::abs(sample) == loud;
                                     });
    EXPECT_EQ(heard, std::ssize(speech)) << "of " << recorded.size() << " samples recorded";
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s))
        << PrivateSoundServer::recordStreams() << " record stream(s) of the app left open after the dictation";
}
