// SPDX-License-Identifier: MIT
#include "TinyWhisperModel.h"

#include <ggml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace qrv::test {

const char* const kTinyWhisperWords[] = {
    " hello",
    " world",
    " the",
    " a",
    " and",
    " of",
    " to",
    " is",
    " it",
    " that",
    " this",
    " file",
    " code",
    " test",
    " model",
    " speech",
    " text",
    " one",
    " two",
    " three",
    "hello",
    "world",
    "the",
    ".",
    ",",
    "?",
    "!",
    " I",
    " you",
    " we",
    // The words of the scripted text that the list above lacks.
    " Hello",
    " It",
    " reads",
    " short",
    " line",
    " aloud",
    " so",
    " can",
    " check",
    " every",
    " word",
    " arrives",
    " in",
    " order",
    " nothing",
    " gets",
    " lost",
    " between",
    " your",
    " voice",
    " my",
    " screen",
    " any",
    " page",
    " will",
    " do",
    " when",
    " dict",
    "ate",
    " quickly",
    " or",
    " slowly",
    " from",
    " start",
    " finish",
    nullptr,
};

namespace {

// The text tokens of one window with each script, in order. Each names its
// successor, so none may come twice; a word split in two ("dict", "ate") is
// as real models decode uncommon words.
const char* const kPhraseTokens[] = {" Hello", " world", ".", nullptr};
const char* const kWindowTokens[] = {
    " Hello", " world", ",",        " this",   " is",    " a",       " test", " of",      " the", " speech",
    " model", ".",      " It",      " reads",  " one",   " short",   " line", " aloud",   " so",  " we",
    " can",   " check", " that",    " every",  " word",  " arrives", " in",   " order",   ":",    " nothing",
    " gets",  " lost",  " between", " your",   " voice", " and",     " my",   " screen",  ";",    " any",
    " page",  " will",  " do",      " when",   " you",   " dict",    "ate",   " quickly", " or",  " slowly",
    " from",  " start", " to",      " finish", "!",      nullptr,
};

} // namespace

namespace {

const char* const* scriptedTokens(TinyWhisperDims::Script script)
{
    return script == TinyWhisperDims::Script::window ? kWindowTokens : kPhraseTokens;
}

} // namespace

std::string tinyWhisperScriptedText(TinyWhisperDims::Script script)
{
    std::string text;
    for (const char* const* token = scriptedTokens(script); *token; ++token)
        text += *token;
    return text;
}

namespace {

constexpr int32_t kMels = 80;
constexpr int32_t kFftBins = 201;       // n_fft / 2 + 1 for a 400-point FFT
constexpr int32_t kAudioContext = 1500; // 30 s of audio after the two convolutions
constexpr int32_t kTextVocab = 50257;   // ordinary tokens stored in the file
constexpr int32_t kModelVocab = 51865;  // with the special and timestamp tokens (multilingual)
constexpr int32_t kFtypeF16 = 1;
constexpr int32_t kTypeF32 = 0;
constexpr int32_t kTypeF16 = 1;
// Special tokens of a multilingual vocabulary of kModelVocab tokens.
constexpr int32_t kTokenEot = 50257;
constexpr int32_t kTokenTranscribe = 50359;
constexpr int32_t kTokenTimestampBegin = 50364;                     // <|0.00|>
constexpr int32_t kTokenTimestampEnd = kTokenTimestampBegin + 1500; // <|30.00|>
// The logit of the token the scripted decoder names; every token it does not
// name has 0. With about 51,800 such tokens, 9 gives the named one a
// log-probability near -2 at temperature 0, under the engine's threshold of
// -1, and near 0 at 0.2, where the logits count five times as much: one
// fallback per window, and a sampled pass that always takes the named token.
// 20 is certain at once. Both stay far above the timestamps' summed
// probability (1,501 tokens at 0), so text is never forced into a timestamp.
constexpr double kFallbackLogit = 9.0;
constexpr double kCertainLogit = 20.0;

class Writer {
public:
    explicit Writer(const std::string& path, uint32_t seed)
        : m_file(std::fopen(path.c_str(), "wb"), &std::fclose), m_rng(seed)
    {}
    bool ok() const { return m_file && !m_failed; }

    void i32(int32_t v) { raw(&v, sizeof v); }
    void u32(uint32_t v) { raw(&v, sizeof v); }
    void raw(const void* data, size_t size)
    {
        if (m_file && std::fwrite(data, 1, size, m_file.get()) != size)
            m_failed = true;
    }

    enum class Fill { Random, Ones, Zeros };
    using Adjust = std::function<void(std::vector<float>&)>;

    // One tensor record: dims, name length, type, shape (ggml order), name, data.
    void tensor(const std::string& name, std::vector<int32_t> shape, int32_t type, Fill fill = Fill::Random,
                const Adjust& adjust = {})
    {
        int64_t count = 1;
        for (int32_t n : shape)
            count *= n;
        i32(int32_t(shape.size()));
        i32(int32_t(name.size()));
        i32(type);
        for (int32_t n : shape)
            i32(n);
        raw(name.data(), name.size());
        std::vector<float> values(size_t(count), fill == Fill::Ones ? 1.0f : 0.0f);
        if (fill == Fill::Random) {
            std::normal_distribution<float> dist(0.0f, 0.05f);
            for (float& v : values)
                v = dist(m_rng);
        }
        if (adjust)
            adjust(values);
        if (type == kTypeF32) {
            raw(values.data(), values.size() * sizeof(float));
        } else {
            std::vector<ggml_fp16_t> half(values.size());
            ggml_fp32_to_fp16_row(values.data(), half.data(), int64_t(values.size()));
            raw(half.data(), half.size() * sizeof(ggml_fp16_t));
        }
    }

private:
    std::unique_ptr<FILE, int (*)(FILE*)> m_file;
    std::mt19937 m_rng;
    bool m_failed = false;
};

double hzToMel(double hz)
{
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}
double melToHz(double mel)
{
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// A triangular mel filter bank over 0..8 kHz, like the real models carry.
std::vector<float> melFilters()
{
    std::vector<float> filters(size_t(kMels) * kFftBins, 0.0f);
    const double top = hzToMel(8000.0);
    std::vector<double> edges(kMels + 2);
    for (int i = 0; i < kMels + 2; ++i)
        edges[size_t(i)] = melToHz(top * i / (kMels + 1));
    for (int m = 0; m < kMels; ++m) {
        const double lo = edges[size_t(m)], mid = edges[size_t(m) + 1], hi = edges[size_t(m) + 2];
        for (int k = 0; k < kFftBins; ++k) {
            const double f = k * 8000.0 / (kFftBins - 1);
            double w = 0.0;
            if (f > lo && f <= mid)
                w = (f - lo) / (mid - lo);
            else if (f > mid && f < hi)
                w = (hi - f) / (hi - mid);
            filters[size_t(m) * kFftBins + size_t(k)] = float(w * 2.0 / (hi - lo));
        }
    }
    return filters;
}

void layerNorm(Writer& w, const std::string& prefix, int32_t n)
{
    w.tensor(prefix + ".weight", {n}, kTypeF32, Writer::Fill::Ones);
    w.tensor(prefix + ".bias", {n}, kTypeF32, Writer::Fill::Zeros);
}

// `silent`: the block adds nothing to the residual stream (zero output projection).
void attention(Writer& w, const std::string& prefix, int32_t n, bool silent = false)
{
    w.tensor(prefix + ".query.weight", {n, n}, kTypeF16);
    w.tensor(prefix + ".query.bias", {n}, kTypeF32);
    w.tensor(prefix + ".key.weight", {n, n}, kTypeF16);
    w.tensor(prefix + ".value.weight", {n, n}, kTypeF16);
    w.tensor(prefix + ".value.bias", {n}, kTypeF32);
    w.tensor(prefix + ".out.weight", {n, n}, kTypeF16, silent ? Writer::Fill::Zeros : Writer::Fill::Random);
    w.tensor(prefix + ".out.bias", {n}, kTypeF32, silent ? Writer::Fill::Zeros : Writer::Fill::Random);
}

void mlp(Writer& w, const std::string& prefix, int32_t n, bool silent = false)
{
    layerNorm(w, prefix + ".mlp_ln", n);
    w.tensor(prefix + ".mlp.0.weight", {n, 4 * n}, kTypeF16);
    w.tensor(prefix + ".mlp.0.bias", {4 * n}, kTypeF32);
    w.tensor(prefix + ".mlp.2.weight", {4 * n, n}, kTypeF16, silent ? Writer::Fill::Zeros : Writer::Fill::Random);
    w.tensor(prefix + ".mlp.2.bias", {n}, kTypeF32, silent ? Writer::Fill::Zeros : Writer::Fill::Random);
}

// The decoder of random weights: its blocks and embeddings mean nothing.
void randomDecoder(Writer& w, const TinyWhisperDims& d)
{
    const int32_t nt = d.textState;
    w.tensor("decoder.positional_embedding", {nt, d.textContext}, kTypeF32);
    w.tensor("decoder.token_embedding.weight", {nt, kModelVocab}, kTypeF16);
    layerNorm(w, "decoder.ln", nt);
    for (int i = 0; i < d.textLayers; ++i) {
        const std::string block = "decoder.blocks." + std::to_string(i);
        mlp(w, block, nt);
        layerNorm(w, block + ".attn_ln", nt);
        attention(w, block + ".attn", nt);
        layerNorm(w, block + ".cross_attn_ln", nt);
        attention(w, block + ".cross_attn", nt);
    }
}

// The engine's activation (the tanh form of GELU).
double gelu(double x)
{
    return 0.5 * x * (1.0 + std::tanh(0.7978845608028654 * (x + 0.044715 * x * x * x)));
}

// ggml_norm of a vector of `n` values: `peak` at one place, `second` at
// another, 0 elsewhere; gives the normalised value at the peak.
double normalisedPeak(int32_t n, double peak, double second)
{
    const double mean = (peak + second) / n;
    const double variance = ((peak - mean) * (peak - mean) + (second - mean) * (second - mean) + (n - 2) * mean * mean)
                            / n;
    return (peak - mean) / std::sqrt(variance + 1e-5);
}

// The scripted decoder. It walks a chain of tokens: the task token that ends
// every start sequence (whatever prompt comes before it), <|0.00|>, the
// scripted text, <|30.00|>, <|endoftext|>. Chain token i has the embedding
// e_i (a one in dimension i, zeros elsewhere); every other token, and every
// position, embeds as zeros. Every attention block adds nothing, so the
// state at a position is the embedding of its token alone. The first
// block's feed-forward layer has one hidden unit per chain token, which
// fires on e_i only (after its layer norm e_i reads sqrt(n-1) in dimension
// i, a unit's bias takes half of that) and writes a large value into
// dimension i+1. The final layer norm turns that into a vector whose
// product with the (shared) token embeddings is the script's logit for token
// i+1, slightly below zero for the other chain tokens and zero for the rest.
// Returns false when the chain does not fit the model.
bool scriptedDecoder(Writer& w, const std::vector<std::string>& vocab, const TinyWhisperDims& d)
{
    const int32_t nt = d.textState;
    const int32_t hidden = 4 * nt;
    std::vector<int32_t> chain{kTokenTranscribe, kTokenTimestampBegin};
    for (const char* const* token = scriptedTokens(d.script); *token; ++token) {
        const auto found = std::find(vocab.begin(), vocab.end(), std::string(*token));
        if (found == vocab.end())
            return false;
        chain.push_back(int32_t(found - vocab.begin()));
    }
    chain.push_back(kTokenTimestampEnd);
    chain.push_back(kTokenEot);
    if (int32_t(chain.size()) > nt || std::set<int32_t>(chain.begin(), chain.end()).size() != chain.size())
        return false;

    // The feed-forward layer: a unit's input reads sqrt(n-1) at its own
    // token; with its bias it is `half` there and about -half elsewhere,
    // where GELU gives (almost) nothing.
    const double half = normalisedPeak(nt, 1.0, 0.0) / 2.0;
    constexpr double kWritten = 100.0; // what a unit adds to the state
    const double unitWeight = kWritten / gelu(half);
    // The final layer norm's scale: the named token's logit comes out as the
    // script's.
    const double logit = d.script == TinyWhisperDims::Script::window ? kFallbackLogit : kCertainLogit;
    const double scale = logit / normalisedPeak(nt, kWritten, 1.0);

    w.tensor("decoder.positional_embedding", {nt, d.textContext}, kTypeF32, Writer::Fill::Zeros);
    w.tensor("decoder.token_embedding.weight", {nt, kModelVocab}, kTypeF16, Writer::Fill::Zeros,
             [&chain, nt](std::vector<float>& te) {
                 for (size_t i = 0; i < chain.size(); ++i)
                     te[size_t(chain[i]) * size_t(nt) + i] = 1.0f;
             });
    w.tensor("decoder.ln.weight", {nt}, kTypeF32, Writer::Fill::Zeros,
             [scale](std::vector<float>& weight) { std::fill(weight.begin(), weight.end(), float(scale)); });
    w.tensor("decoder.ln.bias", {nt}, kTypeF32, Writer::Fill::Zeros);
    const size_t links = chain.size() - 1; // unit j reads chain token j and names token j+1
    for (int i = 0; i < d.textLayers; ++i) {
        const std::string block = "decoder.blocks." + std::to_string(i);
        if (i == 0) {
            layerNorm(w, block + ".mlp_ln", nt);
            w.tensor(block + ".mlp.0.weight", {nt, hidden}, kTypeF16, Writer::Fill::Zeros,
                     [links, nt](std::vector<float>& weight) {
                         for (size_t j = 0; j < links; ++j)
                             weight[j * size_t(nt) + j] = 1.0f;
                     });
            w.tensor(block + ".mlp.0.bias", {hidden}, kTypeF32, Writer::Fill::Zeros,
                     [links, half](std::vector<float>& bias) {
                         for (size_t j = 0; j < links; ++j)
                             bias[j] = float(-half);
                     });
            w.tensor(block + ".mlp.2.weight", {hidden, nt}, kTypeF16, Writer::Fill::Zeros,
                     [links, hidden, unitWeight](std::vector<float>& weight) {
                         for (size_t j = 0; j < links; ++j)
                             weight[(j + 1) * size_t(hidden) + j] = float(unitWeight);
                     });
            w.tensor(block + ".mlp.2.bias", {nt}, kTypeF32, Writer::Fill::Zeros);
        } else {
            mlp(w, block, nt, true);
        }
        layerNorm(w, block + ".attn_ln", nt);
        attention(w, block + ".attn", nt, true);
        layerNorm(w, block + ".cross_attn_ln", nt);
        attention(w, block + ".cross_attn", nt, true);
    }
    return true;
}

} // namespace

bool writeTinyWhisperModel(const std::string& path, const TinyWhisperDims& d, uint32_t seed)
{
    Writer w(path, seed);
    if (!w.ok())
        return false;

    w.u32(GGML_FILE_MAGIC);
    for (int32_t v : {kModelVocab, kAudioContext, d.audioState, d.audioHeads, d.audioLayers, d.textContext, d.textState,
                      d.textHeads, d.textLayers, kMels, kFtypeF16})
        w.i32(v);

    const std::vector<float> filters = melFilters();
    w.i32(kMels);
    w.i32(kFftBins);
    w.raw(filters.data(), filters.size() * sizeof(float));

    // Vocabulary: the 256 single bytes, some words, then filler that no text
    // ever matches, up to the size of the real multilingual vocabulary.
    std::vector<std::string> vocab;
    for (int b = 0; b < 256; ++b)
        vocab.emplace_back(1, char(b));
    for (int i = 0; kTinyWhisperWords[i]; ++i) {
        if (std::string(kTinyWhisperWords[i]).size() > 1)
            vocab.emplace_back(kTinyWhisperWords[i]);
    }
    while (int32_t(vocab.size()) < kTextVocab)
        vocab.push_back("\x01unused" + std::to_string(vocab.size()));
    w.i32(kTextVocab);
    for (const std::string& token : vocab) {
        w.u32(uint32_t(token.size()));
        w.raw(token.data(), token.size());
    }

    const int32_t na = d.audioState;
    w.tensor("encoder.positional_embedding", {na, kAudioContext}, kTypeF32);
    w.tensor("encoder.conv1.weight", {3, kMels, na}, kTypeF16);
    w.tensor("encoder.conv1.bias", {1, na}, kTypeF32);
    w.tensor("encoder.conv2.weight", {3, na, na}, kTypeF16);
    w.tensor("encoder.conv2.bias", {1, na}, kTypeF32);
    layerNorm(w, "encoder.ln_post", na);
    for (int i = 0; i < d.audioLayers; ++i) {
        const std::string block = "encoder.blocks." + std::to_string(i);
        mlp(w, block, na);
        layerNorm(w, block + ".attn_ln", na);
        attention(w, block + ".attn", na);
    }

    if (d.scriptedDecoder) {
        if (!scriptedDecoder(w, vocab, d))
            return false;
    } else {
        randomDecoder(w, d);
    }
    return w.ok();
}

} // namespace qrv::test
