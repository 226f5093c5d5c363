// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

namespace qrv {

// Reads a WAV file into the samples the recognition engine takes: mono,
// 16 kHz, float in -1..1. Takes 16-bit, 24-bit and 32-bit integer PCM and
// 32-bit float, any channel count (mixed down) and any rate (resampled
// linearly). A data chunk whose size was never written (a recording that
// was not finished) is read to the end of the file.
class WavSampleReader {
public:
    struct Result {
        std::vector<float> samples;
        QString error; // empty on success
    };

    static constexpr int kSampleRate = 16000;

    static Result read(const QString& path);
};

} // namespace qrv
