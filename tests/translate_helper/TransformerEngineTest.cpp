// SPDX-License-Identifier: MIT
// The engine's numbers against the test's own reference forward pass, for
// each kind of layer the converted models use: encoder states, decoder logits
// step by step through the key/value cache, padding in a batch, and greedy
// decoding with the repetition penalty, the n-gram ban and the length bounds.
#include "TestModel.h"

#include "support/TestUtil.h"
#include "translate_helper/engine/Int8Kernels.h"
#include "translate_helper/engine/Ops.h"
#include "translate_helper/engine/Translator.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using qrv::test::Storage;
using qrv::test::TestTransformer;
using qrv::test::TestTransformerConfig;

namespace {

struct EngineRow {
    const char* name;
    TestTransformerConfig config;
    std::uint32_t formatVersion = 6;
    std::uint32_t revision = 7;
    // Relative; 8-bit products differ from the reference where an input
    // value rounds the other way to its 8-bit step.
    double tolerance = 2e-4;
};

TestTransformerConfig base()
{
    return TestTransformerConfig{};
}

std::vector<EngineRow> engineRows()
{
    std::vector<EngineRow> rows;
    {
        auto c = base();
        c.preNorm = false;
        c.activation = 2;
        c.floatEmbeddingScale = 4.0f;
        c.startFromZeroEmbedding = true;
        c.tiedEmbeddings = true;
        c.projectionBias = false;
        rows.push_back({"post_norm_swish_tied_and_zero_start_like_converted_opus_models", c});
    }
    {
        auto c = base();
        c.preNorm = true;
        c.finalNorm = true;
        c.activation = 0;
        c.positions = 0;
        rows.push_back({"pre_norm_relu_with_final_norms_and_sinusoidal_positions", c});
    }
    {
        auto c = base();
        c.activation = 1;
        c.layernormEmbedding = true;
        rows.push_back({"gelu_tanh_with_norm_after_the_embeddings", c});
    }
    {
        auto c = base();
        c.activation = 3;
        c.scaleEmbeddings = false;
        c.positions = 0;
        rows.push_back({"gelu_erf_unscaled_embeddings", c});
    }
    {
        auto c = base();
        c.activation = 4;
        c.queriesScale = 0.5f;
        rows.push_back({"gelu_sigmoid_with_stored_query_scale", c});
    }
    {
        auto c = base();
        c.activation = 5;
        c.heads = 4;
        c.encoderLayers = 3;
        c.decoderLayers = 1;
        rows.push_back({"tanh_four_heads_three_encoder_layers_one_decoder_layer", c});
    }
    {
        auto c = base();
        c.weightStorage = Storage::Float16;
        rows.push_back({"float16_weights", c});
    }
    {
        auto c = base();
        c.weightStorage = Storage::BFloat16;
        c.preNorm = true;
        rows.push_back({"bfloat16_weights_pre_norm_without_final_norm", c});
    }
    {
        auto c = base();
        c.weightStorage = Storage::Int8;
        c.tiedEmbeddings = true;
        rows.push_back({"int8_weights_with_tied_projection_and_8_bit_products", c, 6, 7, 2e-3});
    }
    {
        auto c = base();
        c.weightStorage = Storage::Int16;
        rows.push_back({"int16_weights", c});
    }
    {
        auto c = base();
        c.oldTopLevelAttributes = true;
        c.scaleEmbeddings = false;
        rows.push_back({"older_layout_with_attributes_at_the_top_level_and_unscaled_embeddings", c, 6, 4});
    }
    {
        // Products this large are shared among threads, cut by output rows
        // (8200 of them: slices of whole cache lines and a shorter last one).
        auto c = base();
        c.depth = 64;
        c.heads = 4;
        c.ffn = 8200;
        c.encoderLayers = 1;
        c.decoderLayers = 1;
        rows.push_back({"feed_forward_wide_enough_to_be_shared_among_threads", c});
    }
    {
        auto c = base();
        c.layerNormEpsilon = 1e-3f;
        rows.push_back({"format_version_3_and_a_configured_norm_epsilon", c, 3, 3});
    }
    return rows;
}

class EngineAgainstReference : public ::testing::TestWithParam<EngineRow> {
protected:
    void SetUp() override
    {
        const EngineRow& row = GetParam();
        m_reference = std::make_unique<TestTransformer>(row.config);
        m_reference->randomize(1234);
        m_folder = qrv::test::testTempDir().toStdString() + "/" + row.name;
        QDir().mkpath(QString::fromStdString(m_folder));
        m_reference->writeFolder(m_folder, row.formatVersion, row.revision);
    }

    static void expectClose(const float* actual, const std::vector<double>& expected, const std::string& what)
    {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const double tolerance = GetParam().tolerance * std::max(1.0, std::fabs(expected[i]));
            ASSERT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
        }
    }

    std::unique_ptr<TestTransformer> m_reference;
    std::string m_folder;
};

TEST_P(EngineAgainstReference, EncoderStatesMatchForEverySequenceOfAPaddedBatch)
{
    const qrv::mt::TranslationModel model(m_folder);
    const std::vector<std::vector<std::size_t>> sources{{3, 5, 7, 9, 4, 0}, {6, 2, 0}, {11, 0}};
    const qrv::mt::EncodedBatch encoded = model.encoder().encode(sources);
    for (std::size_t b = 0; b < sources.size(); ++b) {
        const auto expected = m_reference->encode(sources[b]);
        ASSERT_EQ(encoded.lengths[b], sources[b].size());
        for (std::size_t t = 0; t < sources[b].size(); ++t)
            expectClose(encoded.row(b, t), expected[t],
                        "sequence " + std::to_string(b) + " position " + std::to_string(t));
    }
}

TEST_P(EngineAgainstReference, DecoderLogitsMatchAtEveryStepThroughTheCache)
{
    const qrv::mt::TranslationModel model(m_folder);
    const std::vector<std::vector<std::size_t>> sources{{3, 5, 7, 9, 4, 0}, {6, 2, 0}};
    const std::vector<std::vector<std::size_t>> targets{{0, 4, 8, 2, 6, 6}, {0, 9, 3, 12}};
    const auto encoded = model.encoder().encode(sources);
    auto state = model.decoder().start(encoded);
    const std::size_t vocabulary = model.decoder().vocabularySize();
    std::vector<float> logits;
    for (std::size_t position = 0; position < targets[0].size(); ++position) {
        // The shorter example leaves the batch early, as a finished one does.
        std::vector<std::size_t> examples{0};
        if (position < targets[1].size())
            examples.push_back(1);
        std::vector<std::size_t> tokens;
        for (const std::size_t b : examples)
            tokens.push_back(targets[b][position]);
        model.decoder().step(state, examples, tokens, position, logits);
        for (std::size_t r = 0; r < examples.size(); ++r) {
            const std::size_t b = examples[r];
            const std::vector<std::size_t> prefix(targets[b].begin(),
                                                  targets[b].begin() + static_cast<std::ptrdiff_t>(position + 1));
            const auto expected = m_reference->nextLogits(m_reference->encode(sources[b]), prefix);
            expectClose(logits.data() + r * vocabulary, expected,
                        "example " + std::to_string(b) + " step " + std::to_string(position));
        }
    }
}

TEST_P(EngineAgainstReference, GreedyDecodingFollowsTheReference)
{
    const qrv::mt::Translator translator{qrv::mt::ModelLoader(m_folder)};
    const auto& tokens = m_reference->tokens();
    const std::vector<std::vector<std::size_t>> sources{{3, 5, 7, 9, 4, 0}, {6, 2, 0}, {13, 14, 15, 16, 17, 18, 19, 0}};
    std::vector<std::vector<std::string>> batch;
    for (const auto& source : sources) {
        std::vector<std::string> words;
        for (const std::size_t id : source)
            words.push_back(tokens[id]);
        batch.push_back(words);
    }

    struct Options {
        const char* name;
        qrv::mt::TranslationOptions engine;
        TestTransformer::GreedyOptions reference;
    };
    Options plain{"plain", {}, {}};
    plain.engine.beam_size = 1;
    plain.engine.max_decoding_length = 12;
    plain.reference.maxLength = 12;
    Options constrained{"constrained", {}, {}};
    constrained.engine.beam_size = 1;
    constrained.engine.repetition_penalty = 1.35f;
    constrained.engine.no_repeat_ngram_size = 2;
    constrained.engine.disable_unk = true;
    constrained.engine.replace_unknowns = true;
    constrained.engine.max_decoding_length = 12;
    constrained.reference = {1.35, 2, true, 12, 1};

    std::vector<std::vector<std::string>> outputs;
    for (const Options& options : {plain, constrained}) {
        const auto results = translator.translate_batch(batch, options.engine);
        ASSERT_EQ(results.size(), sources.size());
        for (const auto& result : results)
            outputs.push_back(result.output());
        for (std::size_t b = 0; b < sources.size(); ++b) {
            const auto expected = m_reference->greedy(sources[b], options.reference);
            std::vector<std::string> expectedWords;
            for (const std::size_t id : expected.tokens)
                expectedWords.push_back(tokens[id]);
            EXPECT_EQ(results[b].output(), expectedWords) << options.name << " sentence " << b;
            EXPECT_EQ(results[b].complete, expected.complete) << options.name << " sentence " << b;
        }
    }
    // The constraints changed something, and what they forbid never appears.
    EXPECT_NE(std::vector(outputs.begin(), outputs.begin() + 3), std::vector(outputs.begin() + 3, outputs.end()));
    for (std::size_t k = 3; k < outputs.size(); ++k) {
        const auto& words = outputs[k];
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            EXPECT_NE(words[i], "<unk>");
            for (std::size_t j = i + 1; j + 1 < words.size(); ++j)
                EXPECT_FALSE(words[i] == words[j] && words[i + 1] == words[j + 1]) << "a repeated pair at " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineAgainstReference, ::testing::ValuesIn(engineRows()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(Engine, OptionsItCannotHonourAreRefusedRatherThanIgnored)
{
    TestTransformer reference{TestTransformerConfig{}};
    reference.randomize(5);
    const std::string folder = qrv::test::testTempDir().toStdString() + "/options";
    QDir().mkpath(QString::fromStdString(folder));
    reference.writeFolder(folder);
    const qrv::mt::Translator translator{qrv::mt::ModelLoader(folder)};
    const std::vector<std::vector<std::string>> batch{{"tok3", "tok4", "</s>"}};

    struct Row {
        const char* name;
        void (*change)(qrv::mt::TranslationOptions&);
        const char* message;
    };
    const Row rows[] = {
        {"beam search", [](auto& o) { o.beam_size = 4; }, "greedily only"},
        {"several hypotheses", [](auto& o) { o.num_hypotheses = 2; }, "one hypothesis"},
        {"replacing unknown tokens that may be produced",
         [](auto& o) {
             o.disable_unk = false;
             o.replace_unknowns = true;
         },
         "Replacing produced unknown tokens"},
    };
    for (const Row& row : rows) {
        qrv::mt::TranslationOptions options;
        options.beam_size = 1;
        options.disable_unk = true;
        row.change(options);
        try {
            translator.translate_batch(batch, options);
            ADD_FAILURE() << row.name << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << row.name << ": " << e.what();
        }
    }
}

TEST(Engine, AStartTokenMissingFromTheTargetVocabularyStartsTheDecoderFromTheUnknownToken)
{
    // The configuration names "<s>", which the vocabulary lacks, as some
    // converters write it; the reference starts from "<unk>" (id 1).
    TestTransformerConfig config;
    config.startId = 1;
    TestTransformer reference{config};
    reference.randomize(31);
    const std::string folder = qrv::test::testTempDir().toStdString() + "/absent-start-token";
    QDir().mkpath(QString::fromStdString(folder));
    reference.writeFolder(folder);
    std::string json = reference.configJson();
    const std::string named = "\"decoder_start_token\": \"<unk>\"";
    ASSERT_NE(json.find(named), std::string::npos);
    json.replace(json.find(named), named.size(), "\"decoder_start_token\": \"<s>\"");
    std::ofstream(folder + "/config.json", std::ios::trunc) << json;

    const qrv::mt::Translator translator{qrv::mt::ModelLoader(folder)};
    EXPECT_EQ(translator.model().decoderStartId(), 1u);
    const std::vector<std::vector<std::size_t>> sources{{3, 5, 7, 9, 4, 0}, {6, 2, 0}};
    qrv::mt::TranslationOptions options;
    options.beam_size = 1;
    options.max_decoding_length = 12;
    for (const auto& source : sources) {
        std::vector<std::string> words;
        for (const std::size_t id : source)
            words.push_back(reference.tokens()[id]);
        const auto result = translator.translate_batch({words}, options).front();
        const auto expected = reference.greedy(source, {1.0, 0, false, 12, 1});
        std::vector<std::string> expectedWords;
        for (const std::size_t id : expected.tokens)
            expectedWords.push_back(reference.tokens()[id]);
        EXPECT_EQ(result.output(), expectedWords);
        EXPECT_EQ(result.complete, expected.complete);
    }
}

TEST(Engine, ASentenceOfNoTokensTranslatesToNothingWithoutDecoding)
{
    // The model adds an end token to every source, so the encoder would get
    // a sequence; a sentence of no tokens must still translate to nothing.
    TestTransformer reference{TestTransformerConfig{}};
    reference.randomize(8);
    const std::string folder = qrv::test::testTempDir().toStdString() + "/empty-sentence";
    QDir().mkpath(QString::fromStdString(folder));
    reference.writeFolder(folder);
    std::string json = reference.configJson();
    const std::string eos = "\"add_source_eos\": false";
    json.replace(json.find(eos), eos.size(), "\"add_source_eos\": true");
    std::ofstream(folder + "/config.json", std::ios::trunc) << json;

    const qrv::mt::Translator translator{qrv::mt::ModelLoader(folder)};
    qrv::mt::TranslationOptions options;
    options.beam_size = 1;
    options.min_decoding_length = 5; // a decoded sentence would have at least five tokens
    const auto results = translator.translate_batch({{}, {"tok3"}, {}}, options);
    ASSERT_EQ(results.size(), 3u);
    for (const std::size_t b : {0u, 2u}) {
        EXPECT_TRUE(results[b].output().empty()) << "sentence " << b;
        EXPECT_TRUE(results[b].complete) << "sentence " << b;
    }
    EXPECT_GE(results[1].output().size(), 5u);
}

TEST(Engine, Int8WeightsGiveTheFloat32ResultsWithinInt8Tolerance)
{
    // One set of weights, written once in float32 and once in 8 bits (as a
    // converter quantises them); the 8-bit model runs 8-bit products.
    TestTransformerConfig config;
    config.depth = 64;
    config.heads = 4;
    config.ffn = 128;
    config.vocabulary = 40;
    std::map<Storage, std::string> folders;
    for (const Storage storage : {Storage::Float32, Storage::Int8}) {
        config.weightStorage = storage;
        TestTransformer model{config};
        model.randomize(77);
        folders[storage] = qrv::test::testTempDir().toStdString() + "/int8-vs-float32-" + std::to_string(int(storage));
        QDir().mkpath(QString::fromStdString(folders[storage]));
        model.writeFolder(folders[storage]);
    }
    const qrv::mt::TranslationModel float32(folders[Storage::Float32]);
    const qrv::mt::TranslationModel int8(folders[Storage::Int8]);
    ASSERT_FALSE(float32.weights().decoder.projection.weight.isInt8());
    ASSERT_TRUE(int8.weights().decoder.projection.weight.isInt8());

    const std::vector<std::vector<std::size_t>> sources{{3, 5, 7, 9, 4, 0}, {6, 2, 0}, {13, 14, 15, 16, 17, 18, 19, 0}};
    const std::vector<std::size_t> targets{0, 4, 8, 2, 6, 11};
    const std::size_t vocabulary = float32.decoder().vocabularySize();
    for (const auto& source : sources) {
        auto floatState = float32.decoder().start(float32.encoder().encode({source}));
        auto int8State = int8.decoder().start(int8.encoder().encode({source}));
        std::vector<float> floatLogits;
        std::vector<float> int8Logits;
        for (std::size_t position = 0; position < targets.size(); ++position) {
            float32.decoder().step(floatState, {0}, {targets[position]}, position, floatLogits);
            int8.decoder().step(int8State, {0}, {targets[position]}, position, int8Logits);
            // Within 5 % of the largest logit: the error of 8-bit weights and
            // inputs through two layers each way, with room to spare.
            float largest = 0.0f;
            for (const float v : floatLogits)
                largest = std::max(largest, std::fabs(v));
            for (std::size_t i = 0; i < vocabulary; ++i)
                ASSERT_NEAR(int8Logits[i], floatLogits[i], 0.05f * largest) << "step " << position << " token " << i;
        }
    }
}

TEST(Engine, AttentionSharedAmongThreadsHeadByHeadGivesTheReferenceLogits)
{
    // Eight long sources and a wide model: the decoding step's cross-attention
    // is shared among the threads from the first step, its self-attention
    // once the cache has grown, each row and head writing its own part.
    TestTransformerConfig config;
    config.depth = 256;
    config.heads = 4;
    config.ffn = 32;
    config.encoderLayers = 1;
    config.decoderLayers = 1;
    TestTransformer reference{config};
    reference.randomize(31);
    const std::string folder = qrv::test::testTempDir().toStdString() + "/shared-attention";
    QDir().mkpath(QString::fromStdString(folder));
    reference.writeFolder(folder);
    const qrv::mt::TranslationModel model(folder);
    qrv::mt::ops::setThreadCount(4);

    std::vector<std::vector<std::size_t>> sources(8);
    for (std::size_t b = 0; b < sources.size(); ++b) {
        for (std::size_t t = 0; t < 19; ++t)
            sources[b].push_back(2 + (b * 7 + t * 5) % 22);
        sources[b].push_back(0);
    }
    std::vector<std::vector<std::vector<double>>> encoded;
    for (const auto& source : sources)
        encoded.push_back(reference.encode(source));
    auto state = model.decoder().start(model.encoder().encode(sources));
    const std::vector<std::size_t> examples{0, 1, 2, 3, 4, 5, 6, 7};
    const std::size_t vocabulary = model.decoder().vocabularySize();
    std::vector<std::vector<std::size_t>> prefixes(sources.size(), std::vector<std::size_t>{0});
    std::vector<float> logits;
    for (std::size_t position = 0; position < 10; ++position) {
        std::vector<std::size_t> tokens;
        for (const auto& prefix : prefixes)
            tokens.push_back(prefix.back());
        model.decoder().step(state, examples, tokens, position, logits);
        for (std::size_t b = 0; b < sources.size(); ++b) {
            const auto expected = reference.nextLogits(encoded[b], prefixes[b]);
            for (std::size_t i = 0; i < vocabulary; ++i)
                ASSERT_NEAR(logits[b * vocabulary + i], expected[i], 2e-4 * std::max(1.0, std::fabs(expected[i])))
                    << "example " << b << " step " << position << " token " << i;
            prefixes[b].push_back(2 + (b + position * 3) % 22);
        }
    }
}

TEST(Engine, EveryTranslatorGetsTheThreadsItAsksForAfterAnotherPlacedTheCallingThread)
{
    // A translator's threads keep the calling thread on one processor; the
    // next translator must still count the processors the thread had before.
    // Threads left by an earlier test are released first.
    qrv::mt::ops::setThreadCount(1);
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The processors this process may use: the affinity's, within a quota.
    const auto processors = static_cast<std::size_t>(qrv::threads::usableProcessors().count);
    TestTransformer reference{TestTransformerConfig{}};
    reference.randomize(5);
    const std::string folder = qrv::test::testTempDir().toStdString() + "/threads";
    QDir().mkpath(QString::fromStdString(folder));
    reference.writeFolder(folder);
    for (const std::size_t threads : {3u, 2u, 4u, 1u, 3u}) {
        const qrv::mt::Translator translator(qrv::mt::ModelLoader(folder), qrv::mt::ReplicaPoolConfig{threads, 0, -1});
        EXPECT_EQ(qrv::mt::ops::threadCount(), std::min(threads, processors)) << threads << " threads asked for";
    }
    qrv::mt::ops::setThreadCount(1);
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&allowed, &after)) << "the calling thread gets its processors back";
}

// The translator's threads keep to the processors this process may use,
// as the one count of them gives it: an affinity of two processors, or a
// control group's quota of a tenth of one, whatever the machine has.
TEST(Engine, TheTranslatorKeepsItsThreadsToTheProcessorsTheProcessMayUse)
{
    qrv::mt::ops::setThreadCount(1);
    TestTransformer reference{TestTransformerConfig{}};
    reference.randomize(6);
    const std::string folder = qrv::test::testTempDir().toStdString() + "/budget";
    QDir().mkpath(QString::fromStdString(folder));
    reference.writeFolder(folder);
    const std::string cgroups = qrv::test::testTempDir().toStdString() + "/cgroups";
    QDir().mkpath(QString::fromStdString(cgroups + "/sys/helper"));
    std::ofstream(cgroups + "/cgroup") << "0::/helper\n";
    std::ofstream(cgroups + "/sys/helper/cpu.max") << "10000 100000\n";
    const qrv::threads::CgroupFiles noGroups{cgroups + "/none", cgroups + "/sys"};
    const qrv::threads::CgroupFiles tenthOfOne{cgroups + "/cgroup", cgroups + "/sys"};
    const auto eightProcessors = [] { return std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}; };
    const struct {
        const char* name;
        qrv::threads::ProcessorSources sources;
        std::size_t threads;
    } rows[] = {
        {"an affinity of two processors",
         {[] {
              return std::vector<int>{0, 1};
          },
          noGroups},
         2},
        {"a quota of a tenth of a processor", {eightProcessors, tenthOfOne}, 1},
        {"eight processors and no quota", {eightProcessors, noGroups}, 3},
    };
    for (const auto& row : rows) {
        // A window far longer than the test is given: a count asked for is
        // taken without measuring what is idle.
        const qrv::threads::IdleProcessorSampler sampler(std::chrono::hours(1), row.sources);
        const qrv::mt::Translator translator(qrv::mt::ModelLoader(folder), qrv::mt::ReplicaPoolConfig{3, 0, -1},
                                             &sampler);
        EXPECT_EQ(qrv::mt::ops::threadCount(), row.threads) << row.name;
    }
    qrv::mt::ops::setThreadCount(1);
}

TEST(Engine, EachSentenceStopsAtItsOwnBound)
{
    TestTransformer reference{TestTransformerConfig{}};
    reference.randomize(99);
    const std::string folder = qrv::test::testTempDir().toStdString() + "/bounds";
    QDir().mkpath(QString::fromStdString(folder));
    reference.writeFolder(folder);
    const qrv::mt::Translator translator{qrv::mt::ModelLoader(folder)};
    const std::vector<std::vector<std::string>> batch{{"tok3", "</s>"}, {"tok5", "tok6", "</s>"}, {"tok7", "</s>"}};
    qrv::mt::TranslationOptions options;
    options.beam_size = 1;
    const auto results = translator.translate_batch(batch, options, 0, qrv::mt::BatchType::Examples, {3, 7, 0});
    for (std::size_t b = 0; b < batch.size(); ++b) {
        const std::size_t bound = std::vector<std::size_t>{3, 7, 0}[b];
        std::vector<std::size_t> ids;
        for (const auto& token : batch[b])
            ids.push_back(token == "</s>" ? 0 : std::stoul(token.substr(3)));
        const auto expected = reference.greedy(ids, {1.0, 0, false, bound, 1});
        std::vector<std::string> words;
        for (const std::size_t id : expected.tokens)
            words.push_back(reference.tokens()[id]);
        EXPECT_EQ(results[b].output(), words) << "sentence " << b;
        EXPECT_LE(results[b].output().size(), bound);
        EXPECT_EQ(results[b].complete, expected.complete) << "sentence " << b;
    }
    EXPECT_FALSE(results[2].complete) << "a bound of 0 leaves an unfinished, empty hypothesis";
}

} // namespace
