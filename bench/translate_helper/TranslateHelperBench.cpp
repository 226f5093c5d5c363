// SPDX-License-Identifier: MIT
// Tokens per second of greedy decoding and the helper's peak memory, on a
// model of the converted OPUS-MT shape with random weights (about 300 MB of
// float32). The end token is pushed far down so every sentence decodes to its
// bound, which fixes the number of tokens per run. The figure to compare
// with is about 525 target tokens per second (float32, 4 threads, for this
// model family); "vs_525" is the measured rate divided by that.
#include "translate_helper/TranslationPipeline.h"
#include "translate_helper/engine/Translator.h"

#include <benchmark/benchmark.h>
#include <sentencepiece_trainer.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
constexpr double kPublishedTokensPerSecond = 525.0;

class RandomStream
{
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

struct VariablePlan
{
    std::string name;
    std::vector<std::size_t> shape;
    enum Kind { Weight, Gamma, Beta, Bias, Positions, Int8Flag, Int16Value, FloatValue } kind = Weight;
    float value = 0.0f;
};

// Streams model.bin (format version 6) variable by variable, so writing it
// never holds the whole model in memory.
void writeModelBin(const std::string& path)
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
        plans.push_back({stack + "/scale_embeddings", {}, VariablePlan::FloatValue, std::sqrt(static_cast<float>(kDepth))});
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
    u32(static_cast<std::uint32_t>(plans.size()));
    RandomStream random;
    std::vector<float> values;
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
        values.resize(count);
        const float scale = plan.shape.size() == 2 ? 1.0f / std::sqrt(static_cast<float>(plan.shape[1])) : 0.1f;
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
            values[0] = -1.0e4f; // the end token ("</s>") never wins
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

// The model folder, written once per run into the temporary folder.
const std::string& modelFolder()
{
    static std::string folder;
    static std::once_flag once;
    std::call_once(once, [] {
        folder = (std::filesystem::temp_directory_path() / ("qrv-bench-opus-shape-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        std::atexit([] { std::filesystem::remove_all(folder); });
        writeModelBin(folder + "/model.bin");
        std::ofstream(folder + "/config.json")
            << R"({"add_source_bos": false, "add_source_eos": false, "bos_token": "<s>", "decoder_start_token": "</s>",)"
            << R"( "eos_token": "</s>", "layer_norm_epsilon": null, "unk_token": "<unk>"})";
        std::ofstream vocabulary(folder + "/shared_vocabulary.json");
        vocabulary << "[\"</s>\", \"<unk>\"";
        for (std::size_t id = 2; id < kVocabulary; ++id)
            vocabulary << ", \"" << tokenName(id) << '"';
        vocabulary << "]";
        // Tokenizers for the whole-program run.
        std::ofstream(folder + "/corpus.txt") << "привет мир кот спит собака лает где дом утро ночь\n";
        const auto status = sentencepiece::SentencePieceTrainer::Train(
            "--input=" + folder + "/corpus.txt --model_prefix=" + folder
            + "/spm --vocab_size=100 --hard_vocab_limit=false --model_type=word --minloglevel=2");
        if (!status.ok())
            std::fprintf(stderr, "tokenizer training failed: %s\n", status.ToString().c_str());
        std::filesystem::copy_file(folder + "/spm.model", folder + "/source.spm");
        std::filesystem::copy_file(folder + "/spm.model", folder + "/target.spm");
    });
    return folder;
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

void decode(benchmark::State& state, std::size_t sentenceCount)
{
    const std::size_t threads = static_cast<std::size_t>(state.range(0));
    const qrv::mt::Translator translator(qrv::mt::ModelLoader(modelFolder()),
                                         qrv::mt::ReplicaPoolConfig{threads, 0, -1});
    const auto batch = sentences(sentenceCount, 20);
    std::vector<std::size_t> bounds;
    for (const auto& sentence : batch)
        bounds.push_back(qrv::translate::decodingBound(sentence.size()));
    const auto options = helperOptions();
    double tokens = 0;
    for (auto _ : state) {
        const auto results = translator.translate_batch(batch, options, 0, qrv::mt::BatchType::Examples, bounds);
        for (const auto& result : results)
            tokens += static_cast<double>(result.output().size());
    }
    state.counters["tokens_per_s"] = benchmark::Counter(tokens, benchmark::Counter::kIsRate);
    state.counters["vs_525"] = benchmark::Counter(tokens / kPublishedTokensPerSecond, benchmark::Counter::kIsRate);
}

void BM_GreedySentence(benchmark::State& state)
{
    decode(state, 1);
}
BENCHMARK(BM_GreedySentence)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GreedyParagraph(benchmark::State& state)
{
    decode(state, 8);
}
BENCHMARK(BM_GreedyParagraph)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadModel(benchmark::State& state)
{
    const std::string& folder = modelFolder();
    for (auto _ : state) {
        const qrv::mt::Translator translator{qrv::mt::ModelLoader(folder)};
        benchmark::DoNotOptimize(&translator);
    }
    state.counters["model_bin_MB"] = static_cast<double>(std::filesystem::file_size(folder + "/model.bin")) / 1.0e6;
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole program serving one request, as the app starts it; its peak
// resident memory comes from the kernel's accounting of the child.
void BM_HelperProcess(benchmark::State& state)
{
    const std::string& folder = modelFolder();
    const std::string request = R"({"modelPath":")" + folder + R"(","text":"привет мир. кот спит. где дом?"})";
    long peakKilobytes = 0;
    for (auto _ : state) {
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        char program[] = QRV_TRANSLATE_PROGRAM;
        char* argv[] = {program, nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        if (spawned != 0) {
            state.SkipWithError("could not start qrv-translate");
            return;
        }
        const ssize_t written = write(input[1], request.data(), request.size());
        close(input[1]);
        std::string response;
        char buffer[4096];
        for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
            response.append(buffer, static_cast<std::size_t>(n));
        close(output[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        peakKilobytes = std::max(peakKilobytes, usage.ru_maxrss);
        // A random model's sentence may not end within its bound; then the
        // helper answers with an error, which is as good for measuring memory.
        if (written != static_cast<ssize_t>(request.size()) || response.rfind("{\"translatedText\":", 0) != 0
            || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("unexpected response: " + response).c_str());
            return;
        }
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peakKilobytes) / 1024.0;
}
BENCHMARK(BM_HelperProcess)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
