// SPDX-License-Identifier: MIT
// A sound server that hangs longer than the client library waits for an
// answer (libpulse gives up on a reply after a fixed 30 s, which no setting
// shortens): the test's own PulseAudio daemon is frozen (SIGSTOP) just as a
// recording and a sound ask for their streams, and woken (SIGCONT) 40 s
// later. The server then makes the streams it was asked for, which libpulse
// has forgotten by then; none of them may stay open while the app is idle.
// This takes the real 40 s.
#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"
#include "platform/AudioSourceBackend.h"
#include "platform/PlatformFactory.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulsePlaybackStream.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

// Longer than libpulse's own reply limit of 30 s, with room for a loaded
// machine to run its timer late.
constexpr auto kHang = 40s;

// The real PulseAudio backend; the daemon is frozen right before the next
// capture stream is asked for, after the sources were listed.
class FreezesForLongAtTheNextOpen final : public AudioSourceBackend {
public:
    explicit FreezesForLongAtTheNextOpen(PrivateSoundServer& server) : m_server(server) {}

    std::atomic<bool> freezeNext{false};
    std::atomic<bool> froze{false};

    AudioSourceList listSources() override { return m_real->listSources(); }
    CaptureOpenResult openCapture(const QString& sourceName, const CaptureFormat& format,
                                  CaptureCallbacks callbacks) override
    {
        if (freezeNext.exchange(false))
            froze = m_server.hang();
        return m_real->openCapture(sourceName, format, std::move(callbacks));
    }

private:
    PrivateSoundServer& m_server;
    std::shared_ptr<AudioSourceBackend> m_real = PlatformFactory::createAudioSourceBackend();
};

} // namespace

TEST(AHangLongerThanTheClientLibraryWaits, LeavesNoStreamOfTheAppOnTheServerOnceItAnswersAgain)
{
    PrivateSoundServer server(QStringLiteral("long-hang"));
    ASSERT_TRUE(server.isReady());
    auto backend = std::make_shared<FreezesForLongAtTheNextOpen>(server);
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
