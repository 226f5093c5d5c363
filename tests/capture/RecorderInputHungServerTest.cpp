// SPDX-License-Identifier: MIT
// The device list, the level meter and the warm-up against a real PulseAudio
// daemon of the test's own, which the test stops with SIGSTOP as a stuck
// audio device can leave a sound server: it takes connections and answers
// nothing. The settings window and the launch call these on the main thread,
// so none of them may hold its event loop while the server is silent.
#include "PipeSource.h"

#include "capture/AudioRecorder.h"
#include "platform/PlatformFactory.h"
#include "support/NextEvent.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

// One second of a 440 Hz tone at a quarter of full scale.
std::vector<std::int16_t> hungInputTone()
{
    std::vector<std::int16_t> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 16000));
    return samples;
}

bool isListed(const AudioRecorder& recorder, const QString& id)
{
    for (const MicrophoneDevice& device : recorder.availableMicrophones()) {
        if (device.id == id)
            return true;
    }
    return false;
}

const MicrophoneDevice kHungSystemDefault{QString(), QStringLiteral("System Default")};

} // namespace

TEST(RecorderInputWithAHungSoundServer, TheDeviceListIsAskedOffTheEventLoopSaysWhenItCannotBeReadAndFillsInLater)
{
    PrivateSoundServer server(QStringLiteral("hung-list-pulse"));
    ASSERT_TRUE(server.isReady());
    PipeSource microphone(QStringLiteral("qrv_hung_list_mic"));
    ASSERT_TRUE(microphone.isLoaded());
    auto backend = PlatformFactory::createAudioSourceBackend();
    ASSERT_TRUE(server.hang());
    const auto resume = qScopeGuard([&] { server.resume(); }); // before the source is unloaded

    // Made at launch and refreshed when the settings window opens.
    std::optional<AudioRecorder> recorder;
    const auto pending = whenTheNextEventRuns(
        [&] {
            recorder.emplace(backend);
            recorder->refreshAvailableMicrophones();
        },
        [&] { return recorder->isListingMicrophones() && !recorder->microphoneListUnreadable(); });
    EXPECT_EQ(pending, std::optional(true)) << "the event loop waited for the hung sound server";
    EXPECT_EQ(recorder->availableMicrophones(), QList<MicrophoneDevice>{kHungSystemDefault})
        << "the system default is there while the server is asked";

    // The server never answers: the list says so and keeps the default.
    ASSERT_TRUE(waitUntil([&] { return recorder->microphoneListUnreadable(); }, 30s));
    EXPECT_EQ(recorder->availableMicrophones(), QList<MicrophoneDevice>{kHungSystemDefault});

    // Once it answers again, a refresh lists the microphone.
    server.resume();
    recorder->refreshAvailableMicrophones();
    ASSERT_TRUE(waitUntil([&] { return isListed(*recorder, microphone.name()); }, 30s));
    EXPECT_FALSE(recorder->microphoneListUnreadable());
    EXPECT_EQ(recorder->availableMicrophones().first(), kHungSystemDefault);
}

TEST(RecorderInputWithAHungSoundServer, TheLevelMeterOpensOffTheEventLoopAndShowsALevelOnceTheServerAnswers)
{
    PrivateSoundServer server(QStringLiteral("hung-meter-pulse"));
    ASSERT_TRUE(server.isReady());
    PipeSource microphone(QStringLiteral("qrv_hung_meter_mic"));
    ASSERT_TRUE(microphone.isLoaded());
    AudioRecorder recorder(PlatformFactory::createAudioSourceBackend());
    ASSERT_TRUE(waitUntil([&] { return isListed(recorder, microphone.name()); }));
    ASSERT_TRUE(server.hang());
    const auto resume = qScopeGuard([&] { server.resume(); });

    // The window is closed while the meter waits: the late stream is dropped.
    const auto waiting = whenTheNextEventRuns([&] { recorder.startMonitoring(microphone.name()); },
                                              [&] { return recorder.isMonitoring(); });
    EXPECT_EQ(waiting, std::optional(true)) << "the event loop waited for the hung sound server";
    recorder.stopMonitoring(true);
    EXPECT_FALSE(recorder.isMonitoring());

    // Opened again, it shows no level until its stream runs.
    const auto shown = whenTheNextEventRuns([&] { recorder.startMonitoring(microphone.name()); },
                                            [&] {
                                                return std::pair<bool, double>(recorder.isMonitoring(),
                                                                               recorder.currentMicrophoneLevel());
                                            });
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->first) << "the event loop waited for the hung sound server";
    EXPECT_EQ(shown->second, 0.0);

    server.resume();
    ASSERT_TRUE(waitUntil([&] { return !recorder.isAskingServer(); }, 30s));
    if (!recorder.isMonitoring()) {
        // The server's time ran out before it woke (a busy machine): the
        // meter stays still, as for any stream that will not open, until the
        // window starts it again.
        recorder.startMonitoring(microphone.name());
        ASSERT_TRUE(waitUntil([&] { return !recorder.isAskingServer(); }, 30s));
    }
    ASSERT_TRUE(recorder.isMonitoring());
    // The first meter's stream, had it opened late, was ended: the one left
    // is the meter's own.
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 1; }, 3s))
        << PrivateSoundServer::recordStreams() << " record streams on the server; the meter's is the only one";
    ASSERT_TRUE(microphone.write(hungInputTone()));
    EXPECT_TRUE(waitUntil([&] { return recorder.currentMicrophoneLevel() > 0.05; }, 30s));
    recorder.stopMonitoring(true);
    EXPECT_EQ(recorder.currentMicrophoneLevel(), 0.0);
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }, 3s))
        << "a dropped meter stream was left open on the server";
}

TEST(RecorderInputWithAHungSoundServer, TheWarmUpWaitsOffTheEventLoopAndRunsOnceTheServerAnswers)
{
    PrivateSoundServer server(QStringLiteral("hung-warm-up-pulse"));
    ASSERT_TRUE(server.isReady());
    AudioRecorder recorder(PlatformFactory::createAudioSourceBackend());
    ASSERT_TRUE(waitUntil([&] { return !recorder.isAskingServer(); }));
    ASSERT_TRUE(server.hang());
    const auto resume = qScopeGuard([&] { server.resume(); });

    const auto warming = whenTheNextEventRuns([&] { recorder.warmUpInput(QString()); },
                                              [&] { return recorder.isWarmingUpInput(); });
    EXPECT_EQ(warming, std::optional(true)) << "the event loop waited for the hung sound server";
    EXPECT_FALSE(recorder.hasWarmedUpInput());
    recorder.warmUpInput(QString()); // the launch's second call while the first waits
    EXPECT_TRUE(recorder.isWarmingUpInput());

    server.resume();
    ASSERT_TRUE(waitUntil([&] { return !recorder.isWarmingUpInput(); }, 30s));
    if (!recorder.hasWarmedUpInput()) {
        // The server's time ran out first: not counted, a later call runs it.
        recorder.warmUpInput(QString());
        ASSERT_TRUE(waitUntil([&] { return !recorder.isWarmingUpInput(); }, 30s));
    }
    EXPECT_TRUE(recorder.hasWarmedUpInput());
}
