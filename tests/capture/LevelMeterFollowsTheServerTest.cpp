// SPDX-License-Identifier: MIT
// The settings' level meter on a real PulseAudio daemon of the test's own
// whose only input besides the microphone a test plugs in is the speakers'
// monitor. When its microphone goes (the server moves the meter's stream to
// the monitor, or to nothing) or the server itself goes, the meter ends its
// stream, shows 0 and the recorder's listing says why; once a microphone
// comes back, the meter opens again by itself. Its stream never records what
// the speakers play.
#include "PipeSource.h"

#include "capture/AudioRecorder.h"
#include "platform/PlatformFactory.h"
#include "platform/SoundServerWatch.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

QList<QByteArray> pactlRows(const QString& what)
{
    QByteArray out;
    if (runProgram(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), what}, &out) != 0)
        return {};
    return out.trimmed().isEmpty() ? QList<QByteArray>{} : out.trimmed().split('\n');
}

// How many record streams the daemon runs on an output's monitor.
int streamsOnAMonitor()
{
    QList<QByteArray> monitors;
    for (const QByteArray& row : pactlRows(QStringLiteral("sources"))) {
        const QList<QByteArray> fields = row.split('\t');
        if (fields.size() > 1 && fields[1].endsWith(".monitor"))
            monitors << fields[0];
    }
    int count = 0;
    for (const QByteArray& row : pactlRows(QStringLiteral("source-outputs"))) {
        const QList<QByteArray> fields = row.split('\t');
        if (fields.size() > 1 && monitors.contains(fields[1]))
            ++count;
    }
    return count;
}

// A steady tone, loud enough for the meter to show it.
std::vector<std::int16_t> tone()
{
    std::vector<std::int16_t> samples(8000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 8) % 2 ? 6000 : -6000;
    return samples;
}

struct LossCase {
    const char* name;
    bool chooseTheMicrophone; // else the system default is metered
    bool serverGoes;          // else the microphone is unplugged
    // What the recorder's listing says of the meter's input afterwards.
    CaptureOpenFailure refusalAfter;
};

const LossCase kLosses[] = {
    {"TheChosenMicrophoneUnplugged", true, false, CaptureOpenFailure::ChosenMicrophoneMissing},
    {"TheDefaultMicrophoneUnplugged", false, false, CaptureOpenFailure::NoMicrophone},
    {"TheSoundServerGone", true, true, CaptureOpenFailure::ServerUnreachable},
};

class LevelMeterLosingItsInput : public ::testing::TestWithParam<LossCase> {};

} // namespace

TEST_P(LevelMeterLosingItsInput, EndsItsStreamShowsZeroAndComesBackWithAMicrophone)
{
    const LossCase& row = GetParam();
    PrivateSoundServer server(QStringLiteral("meter-") + QString::fromLatin1(row.name),
                              PrivateSoundServer::Inputs::monitorOnly);
    ASSERT_TRUE(server.isReady());
    const QString name = QStringLiteral("qrv_metered_microphone");
    std::optional<PipeSource> microphone(std::in_place, name);
    ASSERT_TRUE(microphone->isLoaded());
    // Followed as the app's recorder follows it, through a watch of the server.
    const std::unique_ptr<SoundServerWatch> soundServer = PlatformFactory::createSoundServerWatch();
    AudioRecorder recorder(PlatformFactory::createAudioSourceBackend(), soundServer.get());
    ASSERT_TRUE(waitUntil([&] { return !recorder.isAskingServer() && recorder.availableMicrophones().size() == 2; }));
    const QString chosen = row.chooseTheMicrophone ? name : QString();
    ASSERT_EQ(recorder.inputFor(chosen).refusal, CaptureOpenFailure::None);

    recorder.startMonitoring(chosen);
    ASSERT_TRUE(waitUntil([&] { return recorder.isMonitoring() && !recorder.isMonitorOpening(); }));
    ASSERT_TRUE(microphone->write(tone()));
    ASSERT_TRUE(waitUntil([&] { return recorder.currentMicrophoneLevel() > 0.1; }))
        << "the meter shows " << recorder.currentMicrophoneLevel();
    ASSERT_EQ(PrivateSoundServer::recordStreams(), 1);

    if (row.serverGoes)
        server.kill();
    else
        microphone.reset(); // unplugged: its module goes, the monitor is left
    // Judged on what is left: no stream of the meter on the monitor, a
    // still meter at 0, and the listing that says why.
    ASSERT_TRUE(waitUntil([&] { return !recorder.isMonitoring() && recorder.currentMicrophoneLevel() == 0.0; }, 30s))
        << "the meter still runs, showing " << recorder.currentMicrophoneLevel() << " with " << streamsOnAMonitor()
        << " stream(s) on the speakers' monitor";
    ASSERT_TRUE(waitUntil([&] { return recorder.inputFor(chosen).refusal == row.refusalAfter; }, 30s))
        << "the listing says " << int(recorder.inputFor(chosen).refusal);
    if (row.serverGoes)
        return; // nothing to come back to
    EXPECT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 0; }))
        << streamsOnAMonitor() << " stream(s) on the speakers' monitor";

    // A microphone comes (the same one plugged in again): the meter opens on
    // it by itself and shows it.
    microphone.emplace(name);
    ASSERT_TRUE(microphone->isLoaded());
    ASSERT_TRUE(waitUntil([&] { return recorder.isMonitoring() && !recorder.isMonitorOpening(); }, 30s))
        << "the meter did not come back";
    ASSERT_TRUE(microphone->write(tone()));
    EXPECT_TRUE(waitUntil([&] { return recorder.currentMicrophoneLevel() > 0.1; }));
    EXPECT_EQ(streamsOnAMonitor(), 0);
    recorder.stopMonitoring(true);
    EXPECT_EQ(recorder.currentMicrophoneLevel(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Losses, LevelMeterLosingItsInput, ::testing::ValuesIn(kLosses),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });
