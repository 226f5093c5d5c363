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
    int32_t textLayers = 4; // two would make the engine treat it as a distilled model
    // The engine decodes at most half of this many tokens per 30-second
    // window, and a prompt takes at most the other half: 448 leaves the
    // scripted text and the app's recognition prompt room, as in real models.
    int32_t textContext = 448;
    // When true the decoder reads only the last token and always names the
    // same next one, so every window decodes to tinyWhisperScriptedText()
    // between the timestamps <|0.00|> and <|30.00|>, whatever the audio and
    // the prompt. When false all weights are random (and decoding is long
    // and fallback-ridden).
    bool scriptedDecoder = true;
    // What the scripted decoder says in each window.
    enum class Script {
        // " Hello world." with certainty: a handful of decoder steps and no
        // fallback, cheap enough for every test on a busy machine.
        phrase,
        // About sixty tokens, as a real window of speech has, named with a
        // certainty that the greedy pass finds below the engine's
        // log-probability threshold, so the window is decoded again, once,
        // by sampling at the next temperature (the same text, now certain):
        // a run covers the decoding loop and its fallback.
        window,
    };
    Script script = Script::phrase;

    // Small enough for tests: a few MB, fast to run.
    static TinyWhisperDims forTests() { return {}; }
    // The sizes of the real "tiny" model (about 75 MB in f16), decoding a
    // realistic window.
    static TinyWhisperDims realisticTiny() { return {384, 6, 4, 384, 6, 4, 448, true, Script::window}; }
};

// Writes a ggml Whisper model file in the real layout (magic, hyper-parameters,
// mel filters, vocabulary, every tensor with its name and shape) with random
// weights drawn from `seed`. The weights mean nothing; the engine loads and
// runs the file like a real model. Returns false when the file can't be written.
bool writeTinyWhisperModel(const std::string& path, const TinyWhisperDims& dims, uint32_t seed = 1);

// Some words of the vocabulary, so prompts turn into ordinary tokens.
extern const char* const kTinyWhisperWords[];

// What every 30-second window decodes to with the scripted decoder of
// `script`, as the engine gives a segment's text: " Hello world." or
// " Hello world, this is a test of the speech model. ..." (one leading space).
std::string tinyWhisperScriptedText(TinyWhisperDims::Script script = TinyWhisperDims::Script::phrase);

} // namespace qrv::test
