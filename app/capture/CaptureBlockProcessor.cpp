// SPDX-License-Identifier: MIT
#include "capture/CaptureBlockProcessor.h"

#include "capture/AudioLevel.h"

#include <algorithm>
#include <span>

namespace qrv {

CaptureBlockProcessor::CaptureBlockProcessor(int sampleRate, int blockFrames, const CaptureControls& controls,
                                             BlockHandler onBlock, PcmHandler onPcm)
    : m_sampleRate(std::max(1, sampleRate)), m_blockFrames(static_cast<std::size_t>(std::max(1, blockFrames))),
      m_controls(controls), m_onBlock(std::move(onBlock)), m_onPcm(std::move(onPcm)), m_block(m_blockFrames)
{}

void CaptureBlockProcessor::push(const float* samples, std::size_t frames)
{
    m_framesReceived += static_cast<std::int64_t>(frames);
    while (frames > 0) {
        const std::size_t take = std::min(frames, m_blockFrames - m_filled);
        std::copy(samples, samples + take, m_block.begin() + static_cast<std::ptrdiff_t>(m_filled));
        m_filled += take;
        samples += take;
        frames -= take;
        if (m_filled == m_blockFrames)
            emitBlock(m_filled, true);
    }
}

void CaptureBlockProcessor::flush()
{
    if (m_filled > 0)
        emitBlock(m_filled, false);
}

void CaptureBlockProcessor::emitBlock(std::size_t frames, bool measure)
{
    const std::span<float> block(m_block.data(), frames);
    AudioLevel::applyGain(block, m_controls.gain.load(std::memory_order_relaxed));
    if (measure) {
        Block result;
        result.level = AudioLevel::rms(block);
        result.seconds = static_cast<double>(frames) / m_sampleRate;
        result.speech = AudioLevel::isSpeech(result.level, m_controls.silenceThreshold.load(std::memory_order_relaxed));
        if (result.speech)
            m_speechSeconds += result.seconds;
        result.speechTotal = m_speechSeconds;
        if (m_onBlock)
            m_onBlock(result);
    }
    if (m_onPcm) {
        std::vector<std::int16_t> pcm(frames);
        AudioLevel::toInt16(block, pcm.data());
        m_onPcm(std::move(pcm));
    }
    m_filled = 0;
}

} // namespace qrv
