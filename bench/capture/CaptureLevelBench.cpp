// SPDX-License-Identifier: MIT
// What the level, waveform and speech-time path costs the audio thread: one
// iteration processes one second of 16 kHz audio, so the time per iteration
// divided by one second is the share of one core it takes (40 us per
// iteration is 0.004 % of a core).
#include "capture/AudioLevel.h"
#include "capture/AudioRecorder.h"
#include "capture/CaptureBlockProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace qrv;

namespace {

std::vector<float> speechLikeSecond()
{
    std::vector<float> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(float(i) * 0.07f) * std::sin(float(i) * 0.0009f);
    return samples;
}

// chunkFrames: how the server hands the audio over (a fragment, or a whole
// second after a stall).
void recordingPath(benchmark::State& state)
{
    const auto chunkFrames = static_cast<std::size_t>(state.range(0));
    const std::vector<float> second = speechLikeSecond();
    CaptureControls controls;
    controls.gain = 1.5f;
    double sink = 0;
    std::size_t pcmFrames = 0;
    CaptureBlockProcessor processor(
        16000, AudioRecorder::kRecordingBlockFrames, controls,
        [&](const CaptureBlockProcessor::Block& block) { sink += AudioLevel::waveformBar(block.level); },
        [&](std::vector<std::int16_t> pcm) { pcmFrames += pcm.size(); });
    for (auto _ : state) {
        for (std::size_t at = 0; at < second.size(); at += chunkFrames)
            processor.push(second.data() + at, std::min(chunkFrames, second.size() - at));
    }
    benchmark::DoNotOptimize(sink);
    benchmark::DoNotOptimize(pcmFrames);
}
BENCHMARK(recordingPath)->Arg(AudioRecorder::kRecordingBlockFrames)->Arg(16000)->Unit(benchmark::kMicrosecond);

void levelMeterPath(benchmark::State& state)
{
    const std::vector<float> second = speechLikeSecond();
    CaptureControls controls;
    float sink = 0;
    CaptureBlockProcessor processor(16000, AudioRecorder::kMeterBlockFrames, controls,
                                    [&](const CaptureBlockProcessor::Block& block) { sink += block.level; }, {});
    for (auto _ : state)
        processor.push(second.data(), second.size());
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(levelMeterPath)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
