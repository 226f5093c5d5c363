// SPDX-License-Identifier: MIT
#include "TinyWhisperModel.h"

#include <ggml.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace qrv::test {

const char* const kTinyWhisperWords[] = {
    " hello", " world", " the", " a", " and", " of", " to", " is", " it", " that",
    " this", " file", " code", " test", " model", " speech", " text", " one", " two", " three",
    "hello", "world", "the", ".", ",", "?", "!", " I", " you", " we", nullptr,
};

namespace {

constexpr int32_t kMels = 80;
constexpr int32_t kFftBins = 201;            // n_fft / 2 + 1 for a 400-point FFT
constexpr int32_t kAudioContext = 1500;      // 30 s of audio after the two convolutions
constexpr int32_t kTextVocab = 50257;        // ordinary tokens stored in the file
constexpr int32_t kModelVocab = 51865;       // with the special and timestamp tokens (multilingual)
constexpr int32_t kFtypeF16 = 1;
constexpr int32_t kTypeF32 = 0;
constexpr int32_t kTypeF16 = 1;
// Special tokens of a multilingual vocabulary of kModelVocab tokens.
constexpr int32_t kTokenEot = 50257;
constexpr int32_t kTokenTimestampBegin = 50364;
constexpr int32_t kTokenHello = 256;
// The decoder position from which <|endoftext|> ranks first (see below).
constexpr size_t kFlip = 3;   // the first word after the 256 bytes

class Writer {
public:
    explicit Writer(const std::string& path, uint32_t seed)
        : m_file(std::fopen(path.c_str(), "wb"), &std::fclose)
        , m_rng(seed)
    {
    }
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

double hzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double melToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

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
    w.tensor(prefix + ".weight", { n }, kTypeF32, Writer::Fill::Ones);
    w.tensor(prefix + ".bias", { n }, kTypeF32, Writer::Fill::Zeros);
}

// `silent`: the block adds nothing to the residual stream (zero output projection).
void attention(Writer& w, const std::string& prefix, int32_t n, bool silent = false)
{
    w.tensor(prefix + ".query.weight", { n, n }, kTypeF16);
    w.tensor(prefix + ".query.bias", { n }, kTypeF32);
    w.tensor(prefix + ".key.weight", { n, n }, kTypeF16);
    w.tensor(prefix + ".value.weight", { n, n }, kTypeF16);
    w.tensor(prefix + ".value.bias", { n }, kTypeF32);
    w.tensor(prefix + ".out.weight", { n, n }, kTypeF16, silent ? Writer::Fill::Zeros : Writer::Fill::Random);
    w.tensor(prefix + ".out.bias", { n }, kTypeF32, silent ? Writer::Fill::Zeros : Writer::Fill::Random);
}

void mlp(Writer& w, const std::string& prefix, int32_t n, bool silent = false)
{
    layerNorm(w, prefix + ".mlp_ln", n);
    w.tensor(prefix + ".mlp.0.weight", { n, 4 * n }, kTypeF16);
    w.tensor(prefix + ".mlp.0.bias", { 4 * n }, kTypeF32);
    w.tensor(prefix + ".mlp.2.weight", { 4 * n, n }, kTypeF16, silent ? Writer::Fill::Zeros : Writer::Fill::Random);
    w.tensor(prefix + ".mlp.2.bias", { n }, kTypeF32, silent ? Writer::Fill::Zeros : Writer::Fill::Random);
}

} // namespace

bool writeTinyWhisperModel(const std::string& path, const TinyWhisperDims& d, uint32_t seed)
{
    Writer w(path, seed);
    if (!w.ok())
        return false;

    w.u32(GGML_FILE_MAGIC);
    for (int32_t v : { kModelVocab, kAudioContext, d.audioState, d.audioHeads, d.audioLayers,
                       d.textContext, d.textState, d.textHeads, d.textLayers, kMels, kFtypeF16 })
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
    w.tensor("encoder.positional_embedding", { na, kAudioContext }, kTypeF32);
    w.tensor("encoder.conv1.weight", { 3, kMels, na }, kTypeF16);
    w.tensor("encoder.conv1.bias", { 1, na }, kTypeF32);
    w.tensor("encoder.conv2.weight", { 3, na, na }, kTypeF16);
    w.tensor("encoder.conv2.bias", { 1, na }, kTypeF32);
    layerNorm(w, "encoder.ln_post", na);
    for (int i = 0; i < d.audioLayers; ++i) {
        const std::string block = "encoder.blocks." + std::to_string(i);
        mlp(w, block, na);
        layerNorm(w, block + ".attn_ln", na);
        attention(w, block + ".attn", na);
    }

    const int32_t nt = d.textState;
    const bool scripted = d.scriptedDecoder;
    // Scripted decoder: the blocks add nothing, so the final state is the
    // token embedding plus a positional embedding that dwarfs it; the final
    // layer norm turns that into a fixed bias on the first dimension plus a
    // second dimension whose sign flips at position 3 (the first position
    // after the three-token start sequence). Each token's logit is then
    // te[k][0] + te[k][1] * (about -5.6 before the flip, +5.6 from there on):
    // " hello" 15 first, then <|endoftext|> 12 + 11. Every window decodes as
    // " hello" <|endoftext|>: one segment over the window, no timestamps to
    // seek by, no fallbacks. A prompt moves the start past the flip, and
    // such a window decodes to nothing.
    w.tensor("decoder.positional_embedding", { nt, d.textContext }, kTypeF32, Writer::Fill::Random,
             [nt, scripted](std::vector<float>& pe) {
                 if (!scripted)
                     return;
                 for (size_t i = 0; i < pe.size(); ++i) {
                     const size_t pos = i / size_t(nt);
                     const size_t dim = i % size_t(nt);
                     pe[i] = dim == 2 ? 1000.0f : dim == 1 ? (pos < kFlip ? -1000.0f : 1000.0f) : 0.0f;
                 }
             });
    if (scripted) {
        w.tensor("decoder.token_embedding.weight", { nt, kModelVocab }, kTypeF16, Writer::Fill::Random,
                 [nt](std::vector<float>& te) {
                     for (int32_t k = 0; k < kModelVocab; ++k) {
                         te[size_t(k) * size_t(nt)] = 0.0f;
                         te[size_t(k) * size_t(nt) + 1] = 0.0f;
                     }
                     te[size_t(kTokenHello) * size_t(nt)] = 15.0f;
                     te[size_t(kTokenEot) * size_t(nt)] = 12.0f;
                     te[size_t(kTokenEot) * size_t(nt) + 1] = 2.0f;
                 });
        w.tensor("decoder.ln.weight", { nt }, kTypeF32, Writer::Fill::Zeros,
                 [](std::vector<float>& weight) { weight[1] = 1.0f; });
        w.tensor("decoder.ln.bias", { nt }, kTypeF32, Writer::Fill::Zeros,
                 [](std::vector<float>& bias) { bias[0] = 1.0f; });
    } else {
        w.tensor("decoder.token_embedding.weight", { nt, kModelVocab }, kTypeF16);
        layerNorm(w, "decoder.ln", nt);
    }
    for (int i = 0; i < d.textLayers; ++i) {
        const std::string block = "decoder.blocks." + std::to_string(i);
        mlp(w, block, nt, scripted);
        layerNorm(w, block + ".attn_ln", nt);
        attention(w, block + ".attn", nt, scripted);
        layerNorm(w, block + ".cross_attn_ln", nt);
        attention(w, block + ".cross_attn", nt, scripted);
    }
    return w.ok();
}

} // namespace qrv::test
