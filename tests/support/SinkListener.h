// SPDX-License-Identifier: MIT
#pragma once

// Listens to what the test PulseAudio daemon's null sink plays: records its
// monitor with parec, as 16-bit mono, and sums up what arrived.

#include "support/TestUtil.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qrv::test {

constexpr int kSinkRate = 48000;
// Quieter than this counts as silence (the null sink's monitor is exact zeros
// when nothing plays).
constexpr double kSinkSilence = 200.0 / 32768.0;
// Only bounds how long a wait may take on a busy machine; no verdict hangs on it.
constexpr std::chrono::milliseconds kSinkWaitLimit{60000};

// What one stretch of the sink's output held.
struct SinkHeard {
    double peak = 0.0;     // largest sample, 0...1
    double energy = 0.0;   // sum of squared samples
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
                       QStringLiteral("--rate=%1").arg(kSinkRate), QStringLiteral("--channels=1"),
                       QStringLiteral("--latency-msec=20")});
    }
    ~SinkListener()
    {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }

    // Whether the recording stream is running: parec has started and the
    // sink's monitor has delivered its first stretch of frames, so whatever
    // plays from now on is heard. (A process that has started may not have
    // connected to the sound server yet; on a busy machine that takes a
    // while, and a sound played meanwhile would be missed.)
    bool started()
    {
        if (!m_parec.waitForStarted(kSinkWaitLimit.count()))
            return false;
        return waitUntil(
                   [this] {
                       read();
                       return m_frames >= kSinkRate / 20 || m_parec.state() == QProcess::NotRunning;
                   },
                   kSinkWaitLimit)
               && m_frames >= kSinkRate / 20;
    }

    // Waits until a sound has been heard and then a quarter second of the
    // stream has passed without one (counted in recorded frames, not time).
    SinkHeard waitForSoundToEnd()
    {
        const bool ended = waitUntil(
            [this] {
                read();
                return m_firstLoud >= 0 && m_frames - m_lastLoud > kSinkRate / 4;
            },
            kSinkWaitLimit);
        EXPECT_TRUE(ended) << "no sound reached the sink, or it never ended";
        SinkHeard heard;
        heard.peak = m_peak;
        heard.energy = m_energy;
        heard.loudFrames = m_firstLoud >= 0 ? m_lastLoud - m_firstLoud + 1 : 0;
        return heard;
    }

    // Whether anything louder than silence arrived in the stream's first
    // `frames` frames after the listener began.
    bool heardAnythingWithin(qint64 frames)
    {
        waitUntil(
            [&] {
                read();
                return m_frames >= frames;
            },
            kSinkWaitLimit);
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
            if (value > kSinkSilence) {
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

} // namespace qrv::test
