// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace qrv::test {

// A capture source of the test's PulseAudio daemon that plays exactly what
// the test writes into its FIFO (module-pipe-source, s16le 16 kHz mono).
// The source delivers nothing while nobody writes (it stalls rather than
// producing silence) and hands written samples on as fast as they come, so
// a recording holds precisely the samples written after it started.
// Writes must be whole frames: the daemon aborts on a partial one.
//
// The daemon reads the FIFO only while the source is recorded; a write that
// fills the pipe while nobody records would wait for ever, so a write gives
// up once the daemon has taken nothing for kStallLimitMs.
class PipeSource final {
public:
    explicit PipeSource(const QString& name);
    ~PipeSource();
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;

    bool isLoaded() const { return m_moduleIndex >= 0; }
    QString name() const { return m_name; }
    static constexpr int kStallLimitMs = 30000;

    // Whether every sample went into the FIFO (false: no source, or the
    // daemon stopped reading).
    [[nodiscard]] bool write(const std::vector<std::int16_t>& samples);

private:
    QString m_name;
    QString m_fifo;
    int m_moduleIndex = -1;
    int m_fd = -1;
};

// Speech made by espeak-ng in `voice` ("en", "ru", "uk"), as 16 kHz mono
// 16-bit samples; empty when it could not be made.
std::vector<std::int16_t> speechSamples(const QString& voice, const QString& text);

std::vector<std::int16_t> silence(double seconds);

// The samples of a 16-bit mono WAV file (empty when unreadable).
std::vector<std::int16_t> wavSamples(const QString& path);

} // namespace qrv::test
