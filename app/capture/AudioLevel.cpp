// SPDX-License-Identifier: MIT
#include "capture/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace qrv::AudioLevel {

void applyGain(std::span<float> samples, float gain)
{
    if (!std::isfinite(gain) || std::fabs(gain - 1.0f) <= 0.001f)
        return;
    for (float& x : samples)
        x = std::clamp(x * gain, -1.0f, 1.0f);
}

float rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0.0f;
    float sum = 0.0f;
    for (float x : samples)
        sum += x * x;
    return std::sqrt(sum / static_cast<float>(samples.size()));
}

double waveformBar(float level)
{
    return std::max(std::min(static_cast<double>(level) * kWaveformScale, 1.0), kWaveformFloor);
}

void toInt16(std::span<const float> samples, std::int16_t* out)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float scaled = std::nearbyint(samples[i] * 32768.0f);
        if (std::isnan(scaled))
            scaled = 0.0f;
        out[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}

} // namespace qrv::AudioLevel
