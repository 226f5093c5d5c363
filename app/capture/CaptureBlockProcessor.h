// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qrv {

// Gain and speech threshold, set on the main thread and read by the audio
// thread at every block, so a change applies from the next block on.
struct CaptureControls {
    std::atomic<float> gain{1.0f};
    std::atomic<float> silenceThreshold{0.012f};
};

// The audio-thread half of a capture: it cuts whatever chunk sizes the
// server delivers into blocks of a fixed length, applies the gain, measures
// each block and passes the samples on as 16-bit integers. A block is the
// unit of the level, the waveform and the speech time, so they do not depend
// on how the server happened to chunk the audio.
//
// push() runs on the audio thread only; flush() and speechSeconds() after
// the stream is closed (or on the same thread).
class CaptureBlockProcessor final {
public:
    struct Block {
        float level = 0.0f;       // RMS of the gained block
        double seconds = 0.0;     // its duration
        bool speech = false;      // level above the threshold
        double speechTotal = 0.0; // speech seconds so far, this block included
    };
    using BlockHandler = std::function<void(const Block&)>;
    using PcmHandler = std::function<void(std::vector<std::int16_t>)>;

    // `onPcm` may be empty (the level meter records nothing).
    CaptureBlockProcessor(int sampleRate, int blockFrames, const CaptureControls& controls, BlockHandler onBlock,
                          PcmHandler onPcm);

    void push(const float* samples, std::size_t frames);

    // Passes on the samples of the last, incomplete block (gained, not
    // measured).
    void flush();

    double speechSeconds() const { return m_speechSeconds; }
    std::int64_t framesReceived() const { return m_framesReceived; }

private:
    void emitBlock(std::size_t frames, bool measure);

    int m_sampleRate;
    std::size_t m_blockFrames;
    const CaptureControls& m_controls;
    BlockHandler m_onBlock;
    PcmHandler m_onPcm;
    std::vector<float> m_block;
    std::size_t m_filled = 0;
    double m_speechSeconds = 0.0;
    std::int64_t m_framesReceived = 0;
};

} // namespace qrv
