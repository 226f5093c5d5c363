// SPDX-License-Identifier: MIT
// The sound player against a real PulseAudio daemon: what it plays goes to
// the daemon's null sink, and the test records the sink's monitor with parec
// to hear it.
#include "dictation/SoundEffectPlayer.h"
#include "support/TestUtil.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr int kRate = 48000;
// Quieter than this counts as silence (the null sink's monitor is exact zeros
// when nothing plays).
constexpr double kSilence = 200.0 / 32768.0;

// What one stretch of the sink's output held.
struct Heard {
    double peak = 0.0;   // largest sample, 0...1
    double energy = 0.0; // sum of squared samples
    qint64 loudFrames = 0; // frames from the first to the last sample above silence
};

// Records the null sink's monitor from construction on, as 16-bit mono.
class SinkListener {
public:
    SinkListener()
    {
        m_parec.setProcessChannelMode(QProcess::SeparateChannels);
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=qrv_null_sink.monitor"), QStringLiteral("--format=s16le"),
                       QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=1"),
                       QStringLiteral("--latency-msec=20")});
    }
    ~SinkListener()
    {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }

    bool started() { return m_parec.waitForStarted(10000); }

    // Waits until a sound has been heard and then a quarter second of the
    // stream has passed without one (counted in recorded frames, not time).
    Heard waitForSoundToEnd()
    {
        const bool ended = waitUntil([this] {
            read();
            return m_firstLoud >= 0 && m_frames - m_lastLoud > kRate / 4;
        });
        EXPECT_TRUE(ended) << "no sound reached the sink, or it never ended";
        Heard heard;
        heard.peak = m_peak;
        heard.energy = m_energy;
        heard.loudFrames = m_firstLoud >= 0 ? m_lastLoud - m_firstLoud + 1 : 0;
        return heard;
    }

    // Whether anything louder than silence arrived in the stream's first
    // `frames` frames after the listener began.
    bool heardAnythingWithin(qint64 frames)
    {
        waitUntil([&] {
            read();
            return m_frames >= frames;
        });
        return m_firstLoud >= 0;
    }

private:
    void read()
    {
        m_pending += m_parec.readAllStandardOutput();
        const qsizetype whole = m_pending.size() / 2 * 2;
        for (qsizetype i = 0; i < whole; i += 2) {
            std::int16_t sample = 0;
            std::memcpy(&sample, m_pending.constData() + i, 2);
            const double value = std::abs(sample / 32768.0);
            if (value > kSilence) {
                if (m_firstLoud < 0)
                    m_firstLoud = m_frames;
                m_lastLoud = m_frames;
            }
            m_peak = std::max(m_peak, value);
            m_energy += value * value;
            ++m_frames;
        }
        m_pending.remove(0, whole);
    }

    QProcess m_parec;
    QByteArray m_pending;
    qint64 m_frames = 0;
    qint64 m_firstLoud = -1;
    qint64 m_lastLoud = -1;
    double m_peak = 0.0;
    double m_energy = 0.0;
};

Heard hear(SoundEffectPlayer& player, const QString& name, float volume, int copies = 1)
{
    SinkListener listener;
    EXPECT_TRUE(listener.started());
    for (int i = 0; i < copies; ++i)
        EXPECT_TRUE(player.play(name, volume));
    const Heard heard = listener.waitForSoundToEnd();
    EXPECT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; })) << "played copies are released";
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

TEST(SoundEffectPlayerPulse, copiesStartedTogetherOverlapInsteadOfRestartingOrQueueing)
{
    SoundEffectPlayer player;
    const Heard one = hear(player, QStringLiteral("Pop"), 0.3f);
    ASSERT_GT(one.energy, 0.0);
    // Three copies are three effects at once (one effect played again would
    // restart instead)...
    SinkListener listener;
    ASSERT_TRUE(listener.started());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(player.play(QStringLiteral("Pop"), 0.3f));
    EXPECT_EQ(player.copiesInFlight(), 3);
    const Heard three = listener.waitForSoundToEnd();
    EXPECT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; }));
    // ...that are heard together, within about the length of one copy, not
    // one after the other. (Their summed energy is no measure: copies a few
    // milliseconds apart partly cancel.)
    EXPECT_GT(three.loudFrames, 0);
    EXPECT_LT(three.loudFrames, one.loudFrames * 2);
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

} // namespace
