// SPDX-License-Identifier: MIT
// Gain, level, waveform bars and speech time of captured audio, and how the
// audio thread cuts whatever the server delivers into measured blocks.
#include "capture/AudioLevel.h"
#include "capture/CaptureBlockProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

using namespace qrv;

namespace {

struct GainCase {
    const char* name;
    float gain;
    std::vector<float> in;
    std::vector<float> out;
};

class Gain : public ::testing::TestWithParam<GainCase> {};

} // namespace

TEST_P(Gain, ScalesAndClampsOnlyWhenItChangesSomething)
{
    GainCase c = GetParam();
    AudioLevel::applyGain(c.in, c.gain);
    EXPECT_EQ(c.in, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gain,
    ::testing::Values(
        GainCase{"UnityLeavesSamplesBeyondFullScaleAlone", 1.0f, {1.5f, -2.0f, 0.3f}, {1.5f, -2.0f, 0.3f}},
        GainCase{"WithinAThousandthOfUnityIsUnity", 1.0009f, {1.5f, 0.3f}, {1.5f, 0.3f}},
        GainCase{"DoubleClampsAtFullScale", 2.0f, {0.7f, -0.3f, -0.8f}, {1.0f, -0.6f, -1.0f}},
        GainCase{"HalfScalesDown", 0.5f, {0.5f, -1.0f}, {0.25f, -0.5f}},
        GainCase{"NotANumberLeavesSamplesAlone", std::nanf(""), {0.5f}, {0.5f}},
        GainCase{"InfinityLeavesSamplesAlone", INFINITY, {0.5f}, {0.5f}}, GainCase{"NoSamplesIsFine", 3.0f, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioLevel, LevelBarsAndSpeechFollowTheirRules)
{
    EXPECT_EQ(AudioLevel::rms({}), 0.0f);
    const std::vector<float> square{0.5f, -0.5f, 0.5f, -0.5f};
    EXPECT_FLOAT_EQ(AudioLevel::rms(square), 0.5f);

    struct Row {
        float level;
        double bar;
    };
    for (const Row& row : {Row{0.05f, 0.7}, Row{0.005f, 0.08}, Row{0.2f, 1.0}, Row{0.0f, 0.08}})
        EXPECT_NEAR(AudioLevel::waveformBar(row.level), row.bar, 1e-6) << row.level;

    EXPECT_FALSE(AudioLevel::isSpeech(0.012f, 0.012f)) << "a level equal to the threshold is silence";
    EXPECT_TRUE(AudioLevel::isSpeech(std::nextafter(0.012f, 1.0f), 0.012f));
}

TEST(AudioLevel, SixteenBitSamplesSurviveTheTripThroughFloat)
{
    std::vector<float> floats;
    for (int v = -32768; v <= 32767; ++v)
        floats.push_back(static_cast<float>(v) / 32768.0f);
    floats.push_back(1.5f);
    floats.push_back(-1.5f);
    floats.push_back(std::nanf(""));
    std::vector<std::int16_t> back(floats.size());
    AudioLevel::toInt16(floats, back.data());
    for (int v = -32768; v <= 32767; ++v)
        ASSERT_EQ(back[static_cast<std::size_t>(v + 32768)], v);
    EXPECT_EQ(back[65536], 32767);
    EXPECT_EQ(back[65537], -32768);
    EXPECT_EQ(back[65538], 0);
}

namespace {

// Runs samples through a processor in chunks of the given sizes (cycled).
struct ProcessedAudio {
    std::vector<CaptureBlockProcessor::Block> blocks;
    std::vector<std::int16_t> pcm;
    double speech = 0;
};

ProcessedAudio process(const std::vector<float>& samples, const std::vector<std::size_t>& chunks,
                       CaptureControls& controls, int blockFrames = 100,
                       const std::function<void(std::size_t)>& afterBlock = {})
{
    ProcessedAudio run;
    CaptureBlockProcessor processor(
        16000, blockFrames, controls,
        [&](const CaptureBlockProcessor::Block& block) {
            run.blocks.push_back(block);
            if (afterBlock)
                afterBlock(run.blocks.size());
        },
        [&](std::vector<std::int16_t> pcm) { run.pcm.insert(run.pcm.end(), pcm.begin(), pcm.end()); });
    std::size_t at = 0;
    for (std::size_t i = 0; at < samples.size(); ++i) {
        const std::size_t n = std::min(chunks[i % chunks.size()], samples.size() - at);
        processor.push(samples.data() + at, n);
        at += n;
    }
    processor.flush();
    run.speech = processor.speechSeconds();
    return run;
}

std::vector<float> noise(std::size_t count, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> samples(count);
    for (float& x : samples)
        x = dist(random);
    return samples;
}

} // namespace

TEST(CaptureBlockProcessor, MeasuresTheSameBlocksHoweverTheServerChunksTheAudio)
{
    std::vector<float> samples = noise(1000, 0.001f, 1);
    const std::vector<float> loud = noise(550, 0.5f, 2);
    samples.insert(samples.begin() + 300, loud.begin(), loud.end());
    CaptureControls controls;

    const ProcessedAudio reference = process(samples, {100}, controls);
    for (const std::vector<std::size_t>& chunks :
         std::vector<std::vector<std::size_t>>{{1}, {7, 333}, {1550}, {16000}, {99, 1, 100, 250}}) {
        const ProcessedAudio run = process(samples, chunks, controls);
        ASSERT_EQ(run.blocks.size(), reference.blocks.size());
        for (std::size_t i = 0; i < run.blocks.size(); ++i) {
            EXPECT_EQ(run.blocks[i].level, reference.blocks[i].level);
            EXPECT_EQ(run.blocks[i].speech, reference.blocks[i].speech);
        }
        EXPECT_EQ(run.pcm, reference.pcm) << "every sample is passed on, the partial last block too";
        EXPECT_EQ(run.speech, reference.speech);
    }
    ASSERT_EQ(reference.pcm.size(), samples.size());
    EXPECT_EQ(reference.blocks.size(), samples.size() / 100) << "only whole blocks are measured";
    // Blocks 3..8 hold the loud part (samples 300..849): 6 blocks of speech.
    EXPECT_DOUBLE_EQ(reference.speech, 6 * 100 / 16000.0);
    EXPECT_DOUBLE_EQ(reference.blocks.back().speechTotal, reference.speech);
}

TEST(CaptureBlockProcessor, AGainOrThresholdChangeTakesEffectFromTheNextBlock)
{
    const std::vector<float> samples(400, 0.01f);
    CaptureControls controls;
    controls.silenceThreshold = 0.012f;
    const ProcessedAudio run = process(samples, {400}, controls, 100, [&](std::size_t measured) {
        if (measured == 1)
            controls.gain = 2.0f; // 0.01 becomes 0.02: speech from block 2 on
        if (measured == 3)
            controls.silenceThreshold = 0.05f; // block 4 is silence again
    });
    ASSERT_EQ(run.blocks.size(), 4u);
    EXPECT_FALSE(run.blocks[0].speech);
    EXPECT_TRUE(run.blocks[1].speech);
    EXPECT_TRUE(run.blocks[2].speech);
    EXPECT_FALSE(run.blocks[3].speech);
    EXPECT_NEAR(run.blocks[1].level, 0.02f, 1e-6);
    EXPECT_EQ(run.pcm[0], 328);   // 0.01 × 32768, rounded
    EXPECT_EQ(run.pcm[100], 655); // doubled
}
