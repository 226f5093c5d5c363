// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qrv::AudioLevel {

// The waveform shows 34 bars; a bar never drops below the floor, so silence
// still draws a thin line.
constexpr int kWaveformBarCount = 34;
constexpr double kWaveformFloor = 0.08;
constexpr double kWaveformScale = 14.0;

// Multiplies every sample by `gain`, clamped to -1...1. A gain that is not
// finite or lies within 0.001 of 1 leaves the samples as they are (values
// beyond ±1 included).
void applyGain(std::span<float> samples, float gain);

// Root mean square of the samples; 0 for no samples.
float rms(std::span<const float> samples);

// The bar a level draws: level × 14, at most 1, at least the floor.
double waveformBar(float level);

// Speech is a level strictly above the threshold.
inline bool isSpeech(float level, float threshold)
{
    return level > threshold;
}

// Float samples to 16-bit integers: x × 32768 rounded, clamped to the
// 16-bit range, so 16-bit input that went through float comes back unchanged.
void toInt16(std::span<const float> samples, std::int16_t* out);

} // namespace qrv::AudioLevel
