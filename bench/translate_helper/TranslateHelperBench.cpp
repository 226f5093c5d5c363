// SPDX-License-Identifier: MIT
// The translation helper's speed and memory on models of the converted
// OPUS-MT shape (6+6 layers, depth 512, 8 heads, feed-forward 2048, a 58k
// vocabulary) with random weights, one in float32 and one in 8 bits, side
// by side with the machine's memory read bandwidth measured in the same run.
//
// Greedy decoding reads every decoder weight once per step, for all the
// sentences of the batch, so its speed is bounded by bandwidth / bytes per
// generated token (the step's weight bytes over the batch). Right before
// each row the bench reads, with as many threads as the decoder uses, a
// buffer the size of those weights and one far larger than the last-level
// cache; "of_weights_bound" and "of_dram_bound" are the row's rate over the
// two bounds. The goals at one thread, one sentence: float32 at least 0.8
// and int8 at least 0.6 of the weights-sized bound. At one thread a float32
// row is also set beside plain matrix-vector products over the very weights
// the decoder reads, on the same thread ("of_matrix_vector"). The end token is pushed far
// down so every sentence decodes to its bound, which fixes the tokens per
// run. The paragraph figures compare with the format's reference runtime on
// this shape, 4 threads, batched: 525 tokens/s in float32, 696 in int8.
//
// Run on a quiet machine, pinned to cores nothing else uses, for example:
//   taskset -c 0-7 build/bench/translate_helper/translate_helper_bench
// On a busy machine that groups processes by session for scheduling
// (/proc/sys/kernel/sched_autogroup_enabled), all the bench's threads share
// one session's part of the processors, so more threads only cut it finer:
// figures taken there say more about the other sessions than about the
// helper unless the bench's session is given a larger part first (as root,
// `echo -15 > /proc/self/autogroup` in a new session, then exec the bench).
// A summary of the ratios follows Google Benchmark's table.
#include "translate_helper/TranslationPipeline.h"
#include "translate_helper/engine/Float32Kernels.h"
#include "translate_helper/engine/Int8Kernels.h"
#include "translate_helper/engine/Ops.h"
#include "translate_helper/engine/Translator.h"
#include "translate_helper/engine/WorkerPool.h"

#include <benchmark/benchmark.h>
#include <sentencepiece_processor.h>
#include <sentencepiece_trainer.h>

#include <immintrin.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kDepth = 512;
constexpr std::size_t kHeads = 8;
constexpr std::size_t kFeedForward = 2048;
constexpr std::size_t kLayers = 6;
constexpr std::size_t kVocabulary = 58101;
constexpr std::size_t kPositions = 512;
constexpr std::size_t kSentencePieces = 20;
constexpr std::size_t kParagraphSentences = 8;
constexpr double kReferenceFloat32 = 525.0;
constexpr double kReferenceInt8 = 696.0;

enum class Weights { Float32 = 0, Int8 = 1 };
enum class Ending { Never, AtOnce };

const char* weightsName(Weights weights)
{
    return weights == Weights::Float32 ? "float32" : "int8";
}

class RandomStream {
public:
    float next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<float>(m_state) / 4294967296.0f * 2.0f - 1.0f;
    }

private:
    std::uint32_t m_state = 2463534242u;
};

struct VariablePlan {
    std::string name;
    std::vector<std::size_t> shape;
    enum Kind { Weight, Gamma, Beta, Bias, Positions, Int8Flag, Int16Value, FloatValue } kind = Weight;
    float value = 0.0f;
};

// Streams model.bin (format version 6) variable by variable, so writing it
// never holds the whole model in memory. 8-bit weights get one scale per
// row, as a converter writes them.
void writeModelBin(const std::string& path, Weights weights, Ending ending)
{
    std::vector<VariablePlan> plans;
    const auto linear = [&](const std::string& scope, std::size_t out, std::size_t in, bool bias = true) {
        plans.push_back({scope + "/weight", {out, in}});
        if (bias)
            plans.push_back({scope + "/bias", {out}, VariablePlan::Bias});
    };
    const auto norm = [&](const std::string& scope) {
        plans.push_back({scope + "/gamma", {kDepth}, VariablePlan::Gamma});
        plans.push_back({scope + "/beta", {kDepth}, VariablePlan::Beta});
    };
    plans.push_back({"decoder/embeddings/weight", {kVocabulary, kDepth}});
    for (const std::string stack : {"encoder", "decoder"}) {
        plans.push_back({stack + "/position_encodings/encodings", {kPositions, kDepth}, VariablePlan::Positions});
        plans.push_back({stack + "/num_heads", {}, VariablePlan::Int16Value, static_cast<float>(kHeads)});
        plans.push_back({stack + "/pre_norm", {}, VariablePlan::Int8Flag, 0.0f});
        plans.push_back({stack + "/activation", {}, VariablePlan::Int8Flag, 2.0f}); // swish
        plans.push_back(
            {stack + "/scale_embeddings", {}, VariablePlan::FloatValue, std::sqrt(static_cast<float>(kDepth))});
        for (std::size_t i = 0; i < kLayers; ++i) {
            const std::string scope = stack + "/layer_" + std::to_string(i);
            norm(scope + "/self_attention/layer_norm");
            linear(scope + "/self_attention/linear_0", 3 * kDepth, kDepth);
            linear(scope + "/self_attention/linear_1", kDepth, kDepth);
            if (stack == "decoder") {
                norm(scope + "/attention/layer_norm");
                linear(scope + "/attention/linear_0", kDepth, kDepth);
                linear(scope + "/attention/linear_1", 2 * kDepth, kDepth);
                linear(scope + "/attention/linear_2", kDepth, kDepth);
            }
            norm(scope + "/ffn/layer_norm");
            linear(scope + "/ffn/linear_0", kFeedForward, kDepth);
            linear(scope + "/ffn/linear_1", kDepth, kFeedForward);
        }
    }
    plans.push_back({"decoder/start_from_zero_embedding", {}, VariablePlan::Int8Flag, 1.0f});
    plans.push_back({"decoder/projection/bias", {kVocabulary}, VariablePlan::Bias});

    std::size_t stored = 0;
    for (const VariablePlan& plan : plans)
        stored += plan.kind == VariablePlan::Weight && weights == Weights::Int8 ? 2 : 1;

    std::ofstream out(path, std::ios::binary);
    const auto u8 = [&](std::uint8_t v) { out.write(reinterpret_cast<const char*>(&v), 1); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto str = [&](const std::string& s) {
        u16(static_cast<std::uint16_t>(s.size() + 1));
        out.write(s.c_str(), static_cast<std::streamsize>(s.size() + 1));
    };
    u32(6);
    str("TransformerSpec");
    u32(7);
    u32(static_cast<std::uint32_t>(stored));
    RandomStream random;
    std::vector<float> values;
    std::vector<std::int8_t> bytes;
    for (const VariablePlan& plan : plans) {
        str(plan.name);
        u8(static_cast<std::uint8_t>(plan.shape.size()));
        std::size_t count = 1;
        for (const std::size_t dim : plan.shape) {
            u32(static_cast<std::uint32_t>(dim));
            count *= dim;
        }
        if (plan.kind == VariablePlan::Int8Flag) {
            u8(1);
            u32(1);
            u8(static_cast<std::uint8_t>(plan.value));
            continue;
        }
        if (plan.kind == VariablePlan::Int16Value) {
            u8(2);
            u32(2);
            u16(static_cast<std::uint16_t>(plan.value));
            continue;
        }
        const float scale = plan.shape.size() == 2 ? 1.0f / std::sqrt(static_cast<float>(plan.shape[1])) : 0.1f;
        if (plan.kind == VariablePlan::Weight && weights == Weights::Int8) {
            // Values of magnitude up to `scale`, stored as k / (127 / scale).
            bytes.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                bytes[i] = static_cast<std::int8_t>(std::lround(random.next() * 127.0f));
            u8(1);
            u32(static_cast<std::uint32_t>(count));
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
            const std::vector<float> scales(plan.shape[0], 127.0f / scale);
            str(plan.name + "_scale");
            u8(1);
            u32(static_cast<std::uint32_t>(plan.shape[0]));
            u8(0);
            u32(static_cast<std::uint32_t>(plan.shape[0] * 4));
            out.write(reinterpret_cast<const char*>(scales.data()), static_cast<std::streamsize>(plan.shape[0] * 4));
            continue;
        }
        values.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            switch (plan.kind) {
            case VariablePlan::Gamma:
                values[i] = 1.0f;
                break;
            case VariablePlan::Positions: {
                const std::size_t position = i / kDepth;
                const std::size_t k = i % kDepth;
                const std::size_t half = kDepth / 2;
                const double rate = std::pow(10000.0, -static_cast<double>(k % half) / static_cast<double>(half));
                values[i] = static_cast<float>(k < half ? std::sin(position * rate) : std::cos(position * rate));
                break;
            }
            case VariablePlan::FloatValue:
                values[i] = plan.value;
                break;
            default:
                values[i] = random.next() * scale;
            }
        }
        if (plan.name == "decoder/projection/bias")
            values[0] = ending == Ending::Never ? -1.0e4f : 1.0e4f; // where the end token ("</s>") stands
        u8(0);
        u32(static_cast<std::uint32_t>(count * 4));
        out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(count * 4));
    }
    // Tied embeddings, as in the converted models.
    u32(2);
    str("decoder/projection/weight");
    str("decoder/embeddings/weight");
    str("encoder/embeddings_0/weight");
    str("decoder/embeddings/weight");
}

std::string tokenName(std::size_t id)
{
    return "\xE2\x96\x81w" + std::to_string(id);
}

const std::string& benchFolder()
{
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("qrv-bench-opus-shape-" + std::to_string(getpid()))).string();
    // Registered once the path exists, so the removal runs before the path is destroyed.
    static const bool created = [] {
        std::filesystem::create_directories(folder);
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    (void)created;
    return folder;
}

// A model folder, written once per run into the temporary folder.
const std::string& modelFolder(Weights weights, Ending ending = Ending::Never)
{
    static std::mutex mutex;
    static std::map<std::pair<Weights, Ending>, std::string> folders;
    const std::lock_guard lock(mutex);
    auto& folder = folders[{weights, ending}];
    if (!folder.empty())
        return folder;
    folder = benchFolder() + "/" + weightsName(weights) + (ending == Ending::Never ? "" : "-ending");
    std::filesystem::create_directories(folder);
    writeModelBin(folder + "/model.bin", weights, ending);
    std::ofstream(folder + "/config.json")
        << R"({"add_source_bos": false, "add_source_eos": false, "bos_token": "<s>", "decoder_start_token": "</s>",)"
        << R"( "eos_token": "</s>", "layer_norm_epsilon": null, "unk_token": "<unk>"})";
    std::ofstream vocabulary(folder + "/shared_vocabulary.json");
    vocabulary << "[\"</s>\", \"<unk>\"";
    for (std::size_t id = 2; id < kVocabulary; ++id)
        vocabulary << ", \"" << tokenName(id) << '"';
    vocabulary << "]";
    vocabulary.close();
    // Tokenizers for the whole-program run.
    std::ofstream(folder + "/corpus.txt") << "привет мир кот спит собака лает где дом утро ночь\n";
    const auto status = sentencepiece::SentencePieceTrainer::Train(
        "--input=" + folder + "/corpus.txt --model_prefix=" + folder
        + "/spm --vocab_size=100 --hard_vocab_limit=false --model_type=word --minloglevel=2");
    if (!status.ok())
        std::fprintf(stderr, "tokenizer training failed: %s\n", status.ToString().c_str());
    std::filesystem::copy_file(folder + "/spm.model", folder + "/source.spm");
    std::filesystem::copy_file(folder + "/spm.model", folder + "/target.spm");
    return folder;
}

// Bytes of weights one decoding step reads: every decoder product but the
// source projection, which is computed once per sentence, and the output
// projection over the vocabulary.
double weightBytesPerToken(const qrv::mt::TransformerWeights& weights)
{
    const auto bytes = [](const qrv::mt::LinearWeights& w) {
        const double count = static_cast<double>(w.weight.rows * w.weight.columns);
        const double rows = static_cast<double>(w.weight.rows);
        return (w.weight.isInt8() ? count + 4.0 * rows : 4.0 * count) + (w.bias ? 4.0 * rows : 0.0);
    };
    double total = bytes(weights.decoder.projection);
    for (const auto& layer : weights.decoder.layers) {
        total += bytes(layer.selfAttention.queryKeyValue) + bytes(layer.selfAttention.output);
        total += bytes(layer.crossAttention->query) + bytes(layer.crossAttention->output);
        total += bytes(layer.feedForward.inner) + bytes(layer.feedForward.outer);
    }
    return total;
}

__attribute__((target("avx2"))) std::uint64_t sumBytes(const std::uint64_t* data, std::size_t count)
{
    __m256i a = _mm256_setzero_si256();
    __m256i b = _mm256_setzero_si256();
    __m256i c = _mm256_setzero_si256();
    __m256i d = _mm256_setzero_si256();
    for (std::size_t i = 0; i + 16 <= count; i += 16) {
        a = _mm256_add_epi64(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(data + i)));
        b = _mm256_add_epi64(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(data + i + 4)));
        c = _mm256_add_epi64(c, _mm256_load_si256(reinterpret_cast<const __m256i*>(data + i + 8)));
        d = _mm256_add_epi64(d, _mm256_load_si256(reinterpret_cast<const __m256i*>(data + i + 12)));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes),
                       _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d)));
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// A buffer of 64-bit words for the read probe, filled once and kept for the
// run (filling is the slow part; reading it is what is measured).
const std::uint64_t* probeBuffer(std::size_t bytes)
{
    static std::mutex mutex;
    static std::map<std::size_t, std::unique_ptr<std::uint64_t[], decltype(&std::free)>> buffers;
    const std::lock_guard lock(mutex);
    auto it = buffers.find(bytes);
    if (it == buffers.end()) {
        std::unique_ptr<std::uint64_t[], decltype(&std::free)> buffer(static_cast<std::uint64_t*>(
                                                                          std::aligned_alloc(64, bytes)),
                                                                      &std::free);
        for (std::size_t i = 0; i < bytes / 8; ++i)
            buffer[i] = i;
        it = buffers.emplace(bytes, std::move(buffer)).first;
    }
    return it->second.get();
}

// The largest last-level cache the system reports, in bytes.
std::size_t lastLevelCacheBytes()
{
    std::size_t largest = 0;
    for (int index = 0; index < 8; ++index) {
        std::ifstream in("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/size");
        std::string text;
        if (!(in >> text))
            break;
        std::size_t value = std::strtoull(text.c_str(), nullptr, 10);
        if (!text.empty() && (text.back() == 'K' || text.back() == 'k'))
            value <<= 10;
        else if (!text.empty() && text.back() == 'M')
            value <<= 20;
        largest = std::max(largest, value);
    }
    return largest > 0 ? largest : std::size_t{32} << 20;
}

// Far larger than the last-level cache: sixteen times it, at least 1 GiB.
std::size_t dramProbeBytes()
{
    return std::max(std::size_t{1} << 30, 16 * lastLevelCacheBytes()) / 4096 * 4096;
}

// Read bandwidth in bytes per second of `threads` threads, each summing its
// share of a buffer of `bytes` (a STREAM-like read), best of `passes`. It is
// measured afresh at every call, so it always describes the moment of the
// row it stands beside.
double readBandwidth(std::size_t threads, std::size_t bytes, int passes)
{
    bytes = std::max<std::size_t>(bytes / 4096 * 4096, 4096);
    const std::uint64_t* buffer = probeBuffer(bytes);
    const std::size_t words = bytes / 8;
    qrv::mt::WorkerPool pool(threads, qrv::mt::WorkerPool::kDefaultSpin,
                             qrv::mt::WorkerPool::Placement::OneProcessorEach);
    std::vector<std::uint64_t> sums(threads);
    double best = 0.0;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        pool.run([&](std::size_t part) {
            const std::size_t first = words / threads * part / 16 * 16;
            const std::size_t end = part + 1 == threads ? words : words / threads * (part + 1) / 16 * 16;
            sums[part] = sumBytes(buffer + first, end - first);
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(sums.data());
        best = std::max(best, static_cast<double>(bytes) / seconds);
    }
    return best;
}

// y = W·x over one float matrix, four rows at a time with one running sum
// per row: the plainest matrix-vector walk over the weights.
__attribute__((target("avx2,fma"))) void plainMatrixVector(const float* w, std::size_t rows, std::size_t columns,
                                                           const float* x, float* y)
{
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        __m256 a = _mm256_setzero_ps();
        __m256 b = _mm256_setzero_ps();
        __m256 c = _mm256_setzero_ps();
        __m256 d = _mm256_setzero_ps();
        const float* row = w + r * columns;
        std::size_t k = 0;
        for (; k + 8 <= columns; k += 8) {
            const __m256 v = _mm256_loadu_ps(x + k);
            a = _mm256_fmadd_ps(_mm256_loadu_ps(row + k), v, a);
            b = _mm256_fmadd_ps(_mm256_loadu_ps(row + columns + k), v, b);
            c = _mm256_fmadd_ps(_mm256_loadu_ps(row + 2 * columns + k), v, c);
            d = _mm256_fmadd_ps(_mm256_loadu_ps(row + 3 * columns + k), v, d);
        }
        alignas(32) float lanes[4][8];
        _mm256_store_ps(lanes[0], a);
        _mm256_store_ps(lanes[1], b);
        _mm256_store_ps(lanes[2], c);
        _mm256_store_ps(lanes[3], d);
        for (int i = 0; i < 4; ++i) {
            float sum = 0.0f;
            for (const float lane : lanes[i])
                sum += lane;
            for (std::size_t tail = k; tail < columns; ++tail)
                sum += row[i * columns + tail] * x[tail];
            y[r + i] = sum;
        }
    }
    for (; r < rows; ++r) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < columns; ++k)
            sum += w[r * columns + k] * x[k];
        y[r] = sum;
    }
}

// Bytes per second of plain matrix-vector products over the weights one
// decoding step reads (the same matrices, in place), on the calling thread,
// best of `passes`; 0 for a model with 8-bit weights.
double plainMatrixVectorRate(const qrv::mt::TransformerWeights& weights, int passes)
{
    std::vector<const qrv::mt::Matrix*> matrices{&weights.decoder.projection.weight};
    for (const auto& layer : weights.decoder.layers) {
        for (const auto* w :
             {&layer.selfAttention.queryKeyValue, &layer.selfAttention.output, &layer.crossAttention->query,
              &layer.crossAttention->output, &layer.feedForward.inner, &layer.feedForward.outer})
            matrices.push_back(&w->weight);
    }
    double bytes = 0.0;
    std::size_t widest = 0;
    std::size_t tallest = 0;
    for (const auto* m : matrices) {
        if (m->isInt8())
            return 0.0;
        bytes += 4.0 * static_cast<double>(m->rows * m->columns);
        widest = std::max(widest, m->columns);
        tallest = std::max(tallest, m->rows);
    }
    std::vector<float> x(widest, 0.5f);
    std::vector<float> y(tallest);
    double best = 0.0;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto* m : matrices)
            plainMatrixVector(m->data(), m->rows, m->columns, x.data(), y.data());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(y.data());
        best = std::max(best, bytes / seconds);
    }
    return best;
}

std::vector<std::vector<std::string>> sentences(std::size_t count, std::size_t pieces)
{
    std::vector<std::vector<std::string>> batch(count);
    std::uint32_t seed = 12345;
    for (auto& sentence : batch) {
        for (std::size_t i = 0; i < pieces; ++i) {
            seed = seed * 1664525u + 1013904223u;
            sentence.push_back(tokenName(2 + seed % (kVocabulary - 2)));
        }
        sentence.push_back("</s>");
    }
    return batch;
}

qrv::mt::TranslationOptions helperOptions()
{
    qrv::mt::TranslationOptions options;
    options.beam_size = 1;
    options.repetition_penalty = 1.35f;
    options.no_repeat_ngram_size = 2;
    options.disable_unk = true;
    options.replace_unknowns = true;
    return options;
}

// Figures kept for the summary after the table.
struct Figures {
    double tokensPerSecond = 0.0;
    double bytesPerToken = 0.0;
    double weightsSizedBandwidth = 0.0; // read from a buffer the size of the weights one step reads
    double dramBandwidth = 0.0;         // read from a buffer far larger than the last-level cache
    double matrixVectorRate = 0.0;      // plain matrix-vector products over the same weights, one thread
};
std::map<std::string, Figures> g_figures;
std::map<std::string, double> g_values;

void decode(benchmark::State& state, Weights weights, std::size_t sentenceCount, const std::string& label)
{
    const auto threads = static_cast<std::size_t>(state.range(0));
    // The decoder's threads of the run before are released first, so the
    // probe and the decoder place their threads from the same processors.
    qrv::mt::ops::setThreadCount(1);
    const qrv::mt::Translator translator(qrv::mt::ModelLoader(modelFolder(weights)),
                                         qrv::mt::ReplicaPoolConfig{threads, 0, -1});
    const auto batch = sentences(sentenceCount, kSentencePieces);
    std::vector<std::size_t> bounds;
    for (const auto& sentence : batch)
        bounds.push_back(qrv::translate::decodingBound(sentence.size()));
    const auto options = helperOptions();
    // Every sentence decodes to its bound (the end token is never chosen),
    // so each step reads the weights once for all sentences of the batch:
    // the bytes per generated token are the step's weight bytes over the
    // batch. The bandwidth is read right before the row, by as many threads
    // as will decode (fewer than asked when the process may run on fewer
    // processors), from a buffer the size of those weights and from one far
    // larger than the last-level cache.
    const double bytesPerToken = weightBytesPerToken(translator.model().weights()) / static_cast<double>(sentenceCount);
    const std::size_t used = qrv::mt::ops::threadCount();
    qrv::mt::ops::setThreadCount(1);
    const double weightsSized =
        readBandwidth(used, static_cast<std::size_t>(weightBytesPerToken(translator.model().weights())), 9);
    const double dram = readBandwidth(used, dramProbeBytes(), 3);
    // At one thread, the plainest walk over the very weights the decoder
    // reads, on the same processor (the calling thread decodes too).
    const double matrixVector = used == 1 ? plainMatrixVectorRate(translator.model().weights(), 5) : 0.0;
    qrv::mt::ops::setThreadCount(static_cast<int>(used));
    double tokens = 0;
    for (auto _ : state) {
        const auto results = translator.translate_batch(batch, options, 0, qrv::mt::BatchType::Examples, bounds);
        for (const auto& result : results)
            tokens += static_cast<double>(result.output().size());
    }
    state.counters["tokens_per_s"] = benchmark::Counter(tokens, benchmark::Counter::kIsRate);
    state.counters["threads_used"] = static_cast<double>(qrv::mt::ops::threadCount());
    state.counters["bytes_per_token_MB"] = bytesPerToken / 1e6;
    state.counters["read_weights_GBps"] = weightsSized / 1e9;
    state.counters["read_dram_GBps"] = dram / 1e9;
    // The rate over each bound (bandwidth / bytes per token): the rate
    // counter divided by the bound.
    state.counters["of_weights_bound"] = benchmark::Counter(tokens * bytesPerToken / weightsSized,
                                                            benchmark::Counter::kIsRate);
    state.counters["of_dram_bound"] = benchmark::Counter(tokens * bytesPerToken / dram, benchmark::Counter::kIsRate);
    if (matrixVector > 0.0)
        state.counters["of_matrix_vector"] = benchmark::Counter(tokens * bytesPerToken / matrixVector,
                                                                benchmark::Counter::kIsRate);
    state.SetLabel(std::string(weightsName(weights)) + ", "
                   + qrv::mt::float32::name(qrv::mt::float32::bestInstructionSet()) + " / "
                   + qrv::mt::int8::name(qrv::mt::int8::bestInstructionSet()));
    g_figures[label + "/" + std::to_string(threads)] = Figures{0.0, bytesPerToken, weightsSized, dram, matrixVector};
}

void BM_SentenceFloat32(benchmark::State& state)
{
    decode(state, Weights::Float32, 1, "sentence float32");
}
BENCHMARK(BM_SentenceFloat32)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_SentenceInt8(benchmark::State& state)
{
    decode(state, Weights::Int8, 1, "sentence int8");
}
BENCHMARK(BM_SentenceInt8)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ParagraphFloat32(benchmark::State& state)
{
    decode(state, Weights::Float32, kParagraphSentences, "paragraph float32");
}
BENCHMARK(BM_ParagraphFloat32)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ParagraphInt8(benchmark::State& state)
{
    decode(state, Weights::Int8, kParagraphSentences, "paragraph int8");
}
BENCHMARK(BM_ParagraphInt8)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void loadModel(benchmark::State& state, Weights weights)
{
    const std::string& folder = modelFolder(weights);
    for (auto _ : state) {
        const qrv::mt::Translator translator{qrv::mt::ModelLoader(folder)};
        benchmark::DoNotOptimize(&translator);
    }
    state.counters["model_bin_MB"] = static_cast<double>(std::filesystem::file_size(folder + "/model.bin")) / 1.0e6;
}

void BM_LoadModelFloat32(benchmark::State& state)
{
    loadModel(state, Weights::Float32);
}
BENCHMARK(BM_LoadModelFloat32)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadModelInt8(benchmark::State& state)
{
    loadModel(state, Weights::Int8);
}
BENCHMARK(BM_LoadModelInt8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Starts qrv-translate as the app does, writes the request, reads the
// response; returns it and raises peakKilobytes to the helper's peak
// resident memory. The helper runs under /usr/bin/time, which forks it
// from its own small process: the kernel's peak for a process started
// straight from this large one would count this process's memory too.
std::string serve(const std::string& request, long& peakKilobytes)
{
    const std::string peakFile = benchFolder() + "/peak.txt";
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string timeProgram = "/usr/bin/time";
    std::string format = "-f%M";
    std::string outputOption = "-o" + peakFile;
    std::string program = QRV_TRANSLATE_PROGRAM;
    char* argv[] = {timeProgram.data(), format.data(), outputOption.data(), program.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, timeProgram.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    if (spawned != 0)
        return "could not start /usr/bin/time";
    const ssize_t written = write(input[1], request.data(), request.size());
    close(input[1]);
    std::string response;
    char buffer[4096];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        response.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    long kilobytes = 0;
    std::ifstream(peakFile) >> kilobytes;
    peakKilobytes = std::max(peakKilobytes, kilobytes);
    if (written != static_cast<ssize_t>(request.size()) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the helper failed: " + response;
    return response;
}

// A 20-word sentence from the tokenizers' words.
std::string twentyWords()
{
    const char* words[] = {"привет", "мир", "кот", "спит", "собака", "лает", "где", "дом", "утро", "ночь"};
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += std::string(words[(i * 7) % 10]) + (i == 19 ? "." : " ");
    return text;
}

// The whole request as the app makes it: process start, model load and one
// 20-word sentence, with the model that ends each translation at its first
// step (so the figure is the request's fixed cost; decoding adds the
// sentence rate above per generated token). Its parts, each measured on its
// own: the process with a blank text (start, read, answer, exit), and in
// process the tokenizers' load, the model load and the sentence's
// translation; the rest of the whole is the fresh process's first touch of
// its memory.
void request(benchmark::State& state, Weights weights)
{
    const std::string folder = modelFolder(weights, Ending::AtOnce);
    const std::string text = twentyWords();
    const std::string request = R"({"modelPath":")" + folder + R"(","text":")" + text + R"("})";
    long peakKilobytes = 0;
    double wholeMs = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string response = serve(request, peakKilobytes);
        wholeMs = std::min(wholeMs,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (response.rfind("{\"translatedText\":\"", 0) != 0) {
            state.SkipWithError(("unexpected response: " + response).c_str());
            return;
        }
    }
    const auto measure = [](int times, const auto& work) {
        double best = 1e30;
        for (int i = 0; i < times; ++i) {
            const auto start = std::chrono::steady_clock::now();
            work();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best * 1e3;
    };
    long blankPeak = 0;
    const double processMs = measure(3, [&] { serve(R"({"modelPath":")" + folder + R"(","text":" "})", blankPeak); });
    const double loadMs = measure(3, [&] { qrv::mt::Translator translator{qrv::mt::ModelLoader(folder)}; });
    const double tokenizersMs = measure(3, [&] {
        sentencepiece::SentencePieceProcessor source;
        sentencepiece::SentencePieceProcessor target;
        qrv::translate::loadSentencePiece(source, folder + "/source.spm");
        qrv::translate::loadSentencePiece(target, folder + "/target.spm");
    });
    // The sentence as the pipeline hands it over: its pieces and the end marker.
    sentencepiece::SentencePieceProcessor tokenizer;
    qrv::translate::loadSentencePiece(tokenizer, folder + "/source.spm");
    std::vector<std::string> pieces;
    tokenizer.Encode(text, &pieces);
    pieces.push_back("</s>");
    const qrv::mt::Translator translator{qrv::mt::ModelLoader(folder)};
    const double sentenceMs = measure(3, [&] {
        translator.translate_batch({pieces}, helperOptions(), 0, qrv::mt::BatchType::Examples,
                                   {qrv::translate::decodingBound(pieces.size())});
    });
    const double modelMB = static_cast<double>(std::filesystem::file_size(folder + "/model.bin")) / 1.0e6;
    state.counters["whole_ms"] = wholeMs;
    state.counters["process_ms"] = processMs;
    state.counters["load_ms"] = loadMs;
    state.counters["tokenizers_ms"] = tokenizersMs;
    state.counters["sentence_ms"] = sentenceMs;
    state.counters["peak_rss_MB"] = static_cast<double>(peakKilobytes) / 1024.0;
    state.counters["model_bin_MB"] = modelMB;
    state.counters["peak_over_model"] = static_cast<double>(peakKilobytes) * 1024.0 / (modelMB * 1e6);
    const std::string name = weightsName(weights);
    g_values["request " + name + " whole ms"] = wholeMs;
    g_values["request " + name + " process start and exit ms"] = processMs;
    g_values["request " + name + " load ms"] = loadMs;
    g_values["request " + name + " tokenizers ms"] = tokenizersMs;
    g_values["request " + name + " sentence ms"] = sentenceMs;
    g_values["request " + name + " peak MB"] = static_cast<double>(peakKilobytes) / 1024.0;
    g_values["request " + name + " model.bin MB"] = modelMB;
    g_values["request " + name + " peak over model"] = static_cast<double>(peakKilobytes) * 1024.0 / (modelMB * 1e6);
    // The goal: the whole request within twice the process's own start and
    // exit plus the sentence's translation.
    state.counters["whole_over_start_and_sentence"] = wholeMs / (processMs + sentenceMs);
    g_values["request " + name + " whole over start and sentence"] = wholeMs / (processMs + sentenceMs);
}

void BM_RequestFloat32(benchmark::State& state)
{
    request(state, Weights::Float32);
}
BENCHMARK(BM_RequestFloat32)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RequestInt8(benchmark::State& state)
{
    request(state, Weights::Int8);
}
BENCHMARK(BM_RequestInt8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Runs `program` with `argument` (none when empty) straight from this
// process, writes `input` to it and reads its output to the end; returns
// the milliseconds from the start to its exit, or a negative value when it
// failed. `output` gets what it wrote.
double timeProgram(const std::string& program, const std::string& argument, const std::string& input,
                   std::string& output)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string name = program;
    std::string arg = argument;
    char* argv[] = {name.data(), argument.empty() ? nullptr : arg.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return -1.0;
    }
    const ssize_t written = input.empty() ? 0 : write(in[1], input.data(), input.size());
    close(in[1]);
    output.clear();
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (written != static_cast<ssize_t>(input.size()) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

// The whole request beside the least it can cost on this machine, in the
// same run: the floor is a fresh process of a program linked as the helper
// is that maps the model file as the helper does and reads one byte of
// every page (its start and its page reads), plus the warm translation of
// the sentence on one thread in this process. Each iteration is one set,
// in turn: the whole request, the probe's bare start, the probe with the
// model, a blank request and the warm sentence, the order turned about
// every other set; the ratios are the medians of the sets' own ratios.
// Run it on one core (taskset -c N), where the helper also takes one
// thread. The old divisor (a blank request plus the warm sentence) is
// reported too.
void floorBeside(benchmark::State& state, Weights weights)
{
    const std::string folder = modelFolder(weights, Ending::AtOnce);
    const std::string text = twentyWords();
    const std::string request = R"({"modelPath":")" + folder + R"(","text":")" + text + R"("})";
    const std::string blank = R"({"modelPath":")" + folder + R"(","text":" "})";
    const std::string modelFile = folder + "/model.bin";
    sentencepiece::SentencePieceProcessor tokenizer;
    qrv::translate::loadSentencePiece(tokenizer, folder + "/source.spm");
    std::vector<std::string> pieces;
    tokenizer.Encode(text, &pieces);
    pieces.push_back("</s>");
    qrv::mt::ReplicaPoolConfig oneThread;
    oneThread.num_threads_per_replica = 1;
    const qrv::mt::Translator translator{qrv::mt::ModelLoader(folder), oneThread};
    const auto decode = [&] {
        const auto start = std::chrono::steady_clock::now();
        translator.translate_batch({pieces}, helperOptions(), 0, qrv::mt::BatchType::Examples,
                                   {qrv::translate::decodingBound(pieces.size())});
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    decode(); // the weights' pages in this process

    std::vector<double> whole, start, mapped, blankRequest, sentence, overFloor, overOld;
    std::string output;
    int set = 0;
    for (auto _ : state) {
        double w = 0, s = 0, m = 0, b = 0, d = 0;
        const std::vector<std::function<void()>> steps = {
            [&] { w = timeProgram(QRV_TRANSLATE_PROGRAM, "", request, output); },
            [&] { s = timeProgram(QRV_FLOOR_PROBE_PROGRAM, "", "", output); },
            [&] { m = timeProgram(QRV_FLOOR_PROBE_PROGRAM, modelFile, "", output); },
            [&] { b = timeProgram(QRV_TRANSLATE_PROGRAM, "", blank, output); },
            [&] { d = decode(); },
        };
        if (set++ % 2 == 0) {
            for (const auto& step : steps)
                step();
        } else {
            for (auto it = steps.rbegin(); it != steps.rend(); ++it)
                (*it)();
        }
        if (w < 0 || s < 0 || m < 0 || b < 0) {
            state.SkipWithError("a program failed");
            return;
        }
        whole.push_back(w);
        start.push_back(s);
        mapped.push_back(m);
        blankRequest.push_back(b);
        sentence.push_back(d);
        overFloor.push_back(w / (m + d));
        overOld.push_back(w / (b + d));
    }
    const std::string name = weightsName(weights);
    const auto keep = [&](const std::string& key, double value) {
        state.counters[key] = value;
        g_values["floor " + name + " " + key] = value;
    };
    keep("whole_ms", median(whole));
    keep("probe_start_ms", median(start));
    std::vector<double> pageReads(mapped.size());
    for (std::size_t i = 0; i < mapped.size(); ++i)
        pageReads[i] = mapped[i] - start[i];
    keep("page_reads_ms", median(pageReads));
    keep("warm_sentence_ms", median(sentence));
    keep("floor_ms", median(mapped) + median(sentence));
    keep("blank_request_ms", median(blankRequest));
    keep("whole_over_floor", median(overFloor));
    keep("whole_over_blank_and_sentence", median(overOld));
    keep("sets", static_cast<double>(whole.size()));
}

void BM_FloorFloat32(benchmark::State& state)
{
    floorBeside(state, Weights::Float32);
}
BENCHMARK(BM_FloorFloat32)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

void BM_FloorInt8(benchmark::State& state)
{
    floorBeside(state, Weights::Int8);
}
BENCHMARK(BM_FloorInt8)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

// Keeps each run's rates for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("tokens_per_s");
            if (it == run.counters.end())
                continue;
            const std::string name = run.benchmark_name();
            const std::string weights = name.find("Int8") != std::string::npos ? "int8" : "float32";
            const std::string kind = name.find("Sentence") != std::string::npos ? "sentence " : "paragraph ";
            const std::string threads = name.substr(name.find('/') + 1,
                                                    name.find('/', name.find('/') + 1) - name.find('/') - 1);
            g_figures[kind + weights + "/" + threads].tokensPerSecond = it->second.value;
        }
    }
};

void printSummary()
{
    std::printf("\nSummary (one run). Each step reads the decoder's weights once for the whole batch, so a\n"
                "row is bounded by read bandwidth / bytes per generated token; both reads were taken right\n"
                "before the row: from a buffer the size of the weights and from one far larger than the cache\n");
    for (const auto& [name, f] : g_figures) {
        if (f.tokensPerSecond == 0.0)
            continue;
        const double bytesPerSecond = f.tokensPerSecond * f.bytesPerToken;
        std::printf("  %-22s %8.1f tokens/s  %6.2f MB/token  reads %5.1f GB/s | weights-sized %5.1f GB/s: of bound %.2f"
                    " | DRAM %5.1f GB/s: of bound %.2f\n",
                    name.c_str(), f.tokensPerSecond, f.bytesPerToken / 1e6, bytesPerSecond / 1e9,
                    f.weightsSizedBandwidth / 1e9, bytesPerSecond / f.weightsSizedBandwidth, f.dramBandwidth / 1e9,
                    bytesPerSecond / f.dramBandwidth);
        if (f.matrixVectorRate > 0.0)
            std::printf("  %-22s plain matrix-vector over the same weights on the same thread %5.1f GB/s: decoding "
                        "at %.2f of it\n",
                        "", f.matrixVectorRate / 1e9, bytesPerSecond / f.matrixVectorRate);
    }
    const auto rate = [](const std::string& key) {
        const auto it = g_figures.find(key);
        return it == g_figures.end() ? 0.0 : it->second.tokensPerSecond;
    };
    if (rate("sentence float32/4") > 0.0 && rate("sentence int8/4") > 0.0)
        std::printf("  int8 over float32, one sentence, 4 threads: %.2f\n",
                    rate("sentence int8/4") / rate("sentence float32/4"));
    if (rate("sentence float32/8") > 0.0 && rate("sentence float32/4") > 0.0)
        std::printf("  8 threads over 4, one sentence, float32: %.2f; int8: %.2f\n",
                    rate("sentence float32/8") / rate("sentence float32/4"),
                    rate("sentence int8/4") > 0.0 ? rate("sentence int8/8") / rate("sentence int8/4") : 0.0);
    if (rate("paragraph float32/4") > 0.0)
        std::printf("  paragraph, 4 threads: float32 %.1f tokens/s (%.2f of %.0f), int8 %.1f tokens/s (%.2f of %.0f)\n",
                    rate("paragraph float32/4"), rate("paragraph float32/4") / kReferenceFloat32, kReferenceFloat32,
                    rate("paragraph int8/4"), rate("paragraph int8/4") / kReferenceInt8, kReferenceInt8);
    for (const auto& [name, value] : g_values)
        std::printf("  %-40s %.2f\n", name.c_str(), value);
    std::printf("  float kernels: %s; 8-bit kernels: %s\n",
                qrv::mt::float32::name(qrv::mt::float32::bestInstructionSet()),
                qrv::mt::int8::name(qrv::mt::int8::bestInstructionSet()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary();
    benchmark::Shutdown();
    return 0;
}
