// SPDX-License-Identifier: MIT
// The sound player against a real PulseAudio daemon: what it plays goes to
// the daemon's null sink, and the test records the sink's monitor with parec
// to hear it.
#include "dictation/SoundEffectPlayer.h"
#include "support/NextEvent.h"
#include "support/PrivateSoundServer.h"
#include "support/SinkListener.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr int kRate = kSinkRate;
constexpr auto kWaitLimit = kSinkWaitLimit;
using Heard = SinkHeard;

Heard hear(SoundEffectPlayer& player, const QString& name, float volume, int copies = 1)
{
    SinkListener listener;
    EXPECT_TRUE(listener.started());
    for (int i = 0; i < copies; ++i)
        EXPECT_TRUE(player.play(name, volume));
    const Heard heard = listener.waitForSoundToEnd();
    EXPECT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; }, kWaitLimit)) << "played copies are released";
    return heard;
}

TEST(SoundEffectPlayerPulse, eachOfTheAppsSoundsReachesTheSoundServer)
{
    SoundEffectPlayer player;
    for (const char* name : {"Pop", "Tink", "insertion-09"}) {
        SCOPED_TRACE(name);
        const Heard heard = hear(player, QString::fromLatin1(name), 1.0f);
        EXPECT_GT(heard.peak, 0.3);
        // A short sound (well under half a second), not a loop.
        EXPECT_GT(heard.loudFrames, kRate / 100);
        EXPECT_LT(heard.loudFrames, kRate / 2);
    }
}

TEST(SoundEffectPlayerPulse, theVolumeScalesWhatIsPlayed)
{
    SoundEffectPlayer player;
    const Heard full = hear(player, QStringLiteral("Tink"), 1.0f);
    const Heard quarter = hear(player, QStringLiteral("Tink"), 0.25f);
    ASSERT_GT(full.peak, 0.0);
    EXPECT_NEAR(quarter.peak / full.peak, 0.25, 0.08);
}

TEST(SoundEffectPlayerPulse, copiesStartedTogetherArePlayedTogetherAsOneLouderSound)
{
    SoundEffectPlayer player;
    const Heard one = hear(player, QStringLiteral("Pop"), 0.3f);
    ASSERT_GT(one.peak, 0.0);
    // Three copies asked for at once (one effect played again would restart
    // instead, and copies set up one after another drift apart on a busy
    // machine)...
    SinkListener listener;
    ASSERT_TRUE(listener.started());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(player.play(QStringLiteral("Pop"), 0.3f));
    EXPECT_EQ(player.copiesInFlight(), 3);
    const Heard three = listener.waitForSoundToEnd();
    EXPECT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; }, kWaitLimit));
    // ...reach the sound server sample for sample together: the sink holds
    // the sound once, three times as loud (copies even a millisecond apart
    // would not add up to three times the peak), and not one after another
    // (a louder sound's quiet tail stays above silence a little longer).
    EXPECT_NEAR(three.peak / one.peak, 3.0, 0.15);
    EXPECT_LT(three.loudFrames, one.loudFrames + kRate / 10);
}

TEST(SoundEffectPlayerPulse, aCopyAskedForWhileAnotherPlaysOverlapsIt)
{
    SoundEffectPlayer player;
    SinkListener listener;
    ASSERT_TRUE(listener.started());
    ASSERT_TRUE(player.play(QStringLiteral("Tink"), 0.5f));
    // The next turn of the event loop: a stream of its own beside the first.
    QCoreApplication::processEvents();
    ASSERT_TRUE(player.play(QStringLiteral("Tink"), 0.5f));
    EXPECT_EQ(player.copiesInFlight(), 2);
    const Heard heard = listener.waitForSoundToEnd();
    EXPECT_GT(heard.peak, 0.0);
    EXPECT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; }, kWaitLimit)) << "both streams are released";
}

TEST(SoundEffectPlayerPulse, noMoreThanTheMostCopiesAreInFlight)
{
    SoundEffectPlayer player;
    for (int i = 0; i < SoundEffectPlayer::kMaxCopies; ++i)
        ASSERT_TRUE(player.play(QStringLiteral("Pop"), 0.01f));
    EXPECT_FALSE(player.play(QStringLiteral("Pop"), 0.01f)) << "one copy too many is skipped";
    EXPECT_EQ(player.copiesInFlight(), SoundEffectPlayer::kMaxCopies);
    EXPECT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; }, kWaitLimit));
    EXPECT_TRUE(player.play(QStringLiteral("Pop"), 0.01f)) << "room again once they have played";
}

TEST(SoundEffectPlayerPulse, anUnknownSoundOrSilenceSendsNothing)
{
    SoundEffectPlayer player;
    SinkListener listener;
    ASSERT_TRUE(listener.started());
    EXPECT_FALSE(player.play(QStringLiteral("NoSuchSound"), 1.0f));
    EXPECT_FALSE(player.play(QString(), 1.0f));
    EXPECT_TRUE(player.play(QStringLiteral("Pop"), 0.0f)) << "a silent copy counts as played";
    EXPECT_EQ(player.copiesInFlight(), 0);
    EXPECT_FALSE(listener.heardAnythingWithin(kRate / 2));
}

// With no sound server to reach, a copy is dropped at once: it holds no
// place among the copies in flight, and the player plays again once there
// is a server.
TEST(SoundEffectPlayerPulse, aCopyWithoutASoundServerIsDroppedAndTheNextServerIsUsed)
{
    const QByteArray server = qgetenv("PULSE_SERVER");
    {
        SoundEffectPlayer player;
        qputenv("PULSE_SERVER", "unix:/nonexistent/qrv-no-server");
        EXPECT_TRUE(player.play(QStringLiteral("Pop"), 1.0f)) << "the sound is known; playing it is tried";
        EXPECT_EQ(player.copiesInFlight(), 1);
        EXPECT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; }, kWaitLimit));
        if (server.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", server);
        const Heard heard = hear(player, QStringLiteral("Pop"), 1.0f);
        EXPECT_GT(heard.peak, 0.3) << "the same player reaches the server once it is there";
    }
}

// A sound server that hangs (stopped with SIGSTOP: it takes the connection
// and never answers) holds nothing up: the event queued right after the
// sound's start runs while the sound still waits for the server, the sound is
// skipped when its time is up, and once the server answers again the next
// sound is heard.
TEST(SoundEffectPlayerPulse, aHungSoundServerHoldsNothingUpAndItsSoundIsSkipped)
{
    PrivateSoundServer server(QStringLiteral("hung-pulse"));
    ASSERT_TRUE(server.isReady());
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    SoundEffectPlayer player([&](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
        scheduled.emplace_back(delay, std::move(work));
    });
    ASSERT_TRUE(server.hang());

    const std::optional<int> inFlight = whenTheNextEventRuns(
        [&] { ASSERT_TRUE(player.play(QStringLiteral("Pop"), 1.0f)); }, [&] { return player.copiesInFlight(); });
    EXPECT_EQ(inFlight, std::optional(1)) << "the event loop waited for the hung server";

    // Its time is up: the copy is skipped, not played late.
    const auto giveUp = std::find_if(scheduled.begin(), scheduled.end(), [](const auto& entry) {
        return entry.first == SoundEffectPlayer::kServerWaitLimit;
    });
    ASSERT_NE(giveUp, scheduled.end());
    giveUp->second();
    EXPECT_EQ(player.copiesInFlight(), 0);

    server.resume();
    const Heard heard = hear(player, QStringLiteral("Pop"), 1.0f);
    EXPECT_GT(heard.peak, 0.3) << "the server that answers again plays the next sound";
}

// A sound whose stream the server had not made yet when its time was up (the
// server hung after the connection was made) leaves no stream behind once the
// server answers again: the stream the server makes late is ended.
TEST(SoundEffectPlayerPulse, aStreamLetGoBeforeTheHungServerMadeItIsEndedOnceTheServerAnswers)
{
    PrivateSoundServer server(QStringLiteral("let-go-pulse"));
    ASSERT_TRUE(server.isReady());
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    SoundEffectPlayer player([&](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
        scheduled.emplace_back(delay, std::move(work));
    });
    ASSERT_GT(hear(player, QStringLiteral("Pop"), 1.0f).peak, 0.3) << "the connection is made";

    ASSERT_TRUE(server.hang());
    scheduled.clear();
    ASSERT_TRUE(player.play(QStringLiteral("Pop"), 1.0f));
    // Its stream is asked for (the connection is ready, so at once) and its
    // two time limits are set; the later one lets the stream go.
    ASSERT_TRUE(waitUntil([&] { return scheduled.size() == 2; }));
    const auto letGo = std::max_element(scheduled.begin(), scheduled.end(),
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    letGo->second();
    EXPECT_EQ(player.copiesInFlight(), 0);

    server.resume();
    // A sound through the same connection: once it is heard, the server has
    // also handled the stream asked for before it.
    EXPECT_GT(hear(player, QStringLiteral("Pop"), 1.0f).peak, 0.3);
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::playbackStreams() == 0; }, std::chrono::seconds(3)))
        << PrivateSoundServer::playbackStreams() << " playback stream(s) of the app left on the server";
}

} // namespace
