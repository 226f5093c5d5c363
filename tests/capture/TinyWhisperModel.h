// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace qrv::test {

// Sizes of a synthetic Whisper model. The vocabulary always has the
// multilingual size, so the special tokens sit where real models have them.
struct TinyWhisperDims {
    int32_t audioState = 64;
    int32_t audioHeads = 2;
    int32_t audioLayers = 4;
    int32_t textState = 64;
    int32_t textHeads = 2;
    int32_t textLayers = 4;   // two would make the engine treat it as a distilled model
    // The engine decodes at most half of this many tokens per 30-second window.
    int32_t textContext = 32;
    // When true the decoder's output ignores its input and always ranks the
    // same tokens first, so every window decodes to " hello" and the end in
    // one pass (no fallbacks): the run exercises the whole pipeline without
    // the long, fallback-ridden decoding that random weights cause. When
    // false all weights are random.
    bool scriptedDecoder = true;

    // Small enough for tests: a few MB, fast to run.
    static TinyWhisperDims forTests() { return {}; }
    // The sizes of the real "tiny" model (about 75 MB in f16).
    static TinyWhisperDims realisticTiny() { return { 384, 6, 4, 384, 6, 4, 448, true }; }
};

// Writes a ggml Whisper model file in the real layout (magic, hyper-parameters,
// mel filters, vocabulary, every tensor with its name and shape) with random
// weights drawn from `seed`. The weights mean nothing; the engine loads and
// runs the file like a real model. Returns false when the file can't be written.
bool writeTinyWhisperModel(const std::string& path, const TinyWhisperDims& dims, uint32_t seed = 1);

// Some words of the vocabulary, so prompts turn into ordinary tokens.
extern const char* const kTinyWhisperWords[];

} // namespace qrv::test
