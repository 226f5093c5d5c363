// SPDX-License-Identifier: MIT
// Loading a model folder: the vocabulary layouts and config.json that real
// converted models ship, and the refusal, with a clear message, of models
// that use features the engine does not run or that are inconsistent.
#include "TestModel.h"

#include "support/TestUtil.h"
#include "translate_helper/engine/TranslationModel.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <functional>
#include <string>

using qrv::test::ModelBinWriter;
using qrv::test::Storage;
using qrv::test::TestTransformer;
using qrv::test::TestTransformerConfig;

namespace {

enum class VocabularyLayout { SharedJson, SharedText, SplitJson, SplitText, Missing };

// A model folder under construction; rows change it before it is written.
struct ModelFolder {
    TestTransformer model{TestTransformerConfig{}};
    ModelBinWriter writer;
    std::string config;
    std::string kind = "TransformerSpec";
    std::uint32_t revision = 7;
    std::vector<std::string> sourceTokens;
    std::vector<std::string> targetTokens;
    VocabularyLayout layout = VocabularyLayout::SharedJson;
    bool writeModel = true;

    ModelFolder()
    {
        model.randomize(7);
        writer = model.makeWriter();
        config = model.configJson();
        sourceTokens = model.tokens();
        targetTokens = model.tokens();
    }

    static void writeJson(const std::string& path, const std::vector<std::string>& tokens)
    {
        std::ofstream out(path);
        out << "[";
        for (std::size_t i = 0; i < tokens.size(); ++i)
            out << (i ? ", " : "") << '"' << tokens[i] << '"';
        out << "]";
    }

    static void writeText(const std::string& path, const std::vector<std::string>& tokens)
    {
        std::ofstream out(path);
        for (const auto& token : tokens)
            out << token << "\n";
    }

    std::string write(const std::string& name)
    {
        const std::string folder = qrv::test::testTempDir().toStdString() + "/" + name;
        QDir().mkpath(QString::fromStdString(folder));
        if (writeModel)
            writer.write(folder + "/model.bin", 6, kind, revision);
        if (!config.empty())
            std::ofstream(folder + "/config.json") << config;
        switch (layout) {
        case VocabularyLayout::SharedJson:
            writeJson(folder + "/shared_vocabulary.json", sourceTokens);
            break;
        case VocabularyLayout::SharedText:
            writeText(folder + "/shared_vocabulary.txt", sourceTokens);
            break;
        case VocabularyLayout::SplitJson:
            writeJson(folder + "/source_vocabulary.json", sourceTokens);
            writeJson(folder + "/target_vocabulary.json", targetTokens);
            break;
        case VocabularyLayout::SplitText:
            writeText(folder + "/source_vocabulary.txt", sourceTokens);
            writeText(folder + "/target_vocabulary.txt", targetTokens);
            break;
        case VocabularyLayout::Missing:
            break;
        }
        return folder;
    }
};

void replaceInConfig(ModelFolder& f, const std::string& from, const std::string& to)
{
    const auto at = f.config.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    f.config.replace(at, from.size(), to);
}

struct RefusedRow {
    const char* name;
    std::function<void(ModelFolder&)> change;
    const char* message;
};

class RefusedModel : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedModel, IsNotLoaded)
{
    const RefusedRow& row = GetParam();
    ModelFolder folder;
    row.change(folder);
    const std::string path = folder.write(row.name);
    try {
        qrv::mt::TranslationModel model(path);
        FAIL() << "the model was loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
}

const std::vector<float> kSmallMatrix(16 * 16, 0.5f);

INSTANTIATE_TEST_SUITE_P(
    TranslationModel, RefusedModel,
    ::testing::Values(
        RefusedRow{"relative_position_representations",
                   [](ModelFolder& f) {
                       f.writer.add("encoder/layer_0/self_attention/relative_position_keys", {16, 16}, kSmallMatrix);
                   },
                   "does not support: the model variable encoder/layer_0/self_attention/relative_position_keys"},
        RefusedRow{"rotary_embeddings",
                   [](ModelFolder& f) {
                       f.writer.addScalar("decoder/layer_0/self_attention/rotary_dim", 0, Storage::Int32);
                   },
                   "does not support: the model variable decoder/layer_0/self_attention/rotary_dim"},
        RefusedRow{"gated_feed_forward",
                   [](ModelFolder& f) {
                       f.writer.add("encoder/layer_1/ffn/linear_0_noact/weight", {16, 16}, kSmallMatrix);
                   },
                   "linear_0_noact/weight"},
        RefusedRow{"source_factors",
                   [](ModelFolder& f) {
                       f.writer.add("encoder/embeddings_1/weight", {16, 16}, kSmallMatrix);
                   },
                   "source factors"},
        RefusedRow{"root_mean_square_normalisation",
                   [](ModelFolder& f) { f.writer.variables().erase("encoder/layer_0/ffn/layer_norm/beta"); },
                   "root-mean-square normalisation"},
        RefusedRow{"linear_biases_in_attention_positions",
                   [](ModelFolder& f) { f.writer.addScalar("decoder/alibi", 1.0f, Storage::Int8); },
                   "does not support: the model variable decoder/alibi"},
        RefusedRow{"grouped_key_value_heads",
                   [](ModelFolder& f) {
                       f.writer.addScalar("decoder/layer_0/self_attention/num_heads_kv", 1.0f, Storage::Int32);
                   },
                   "grouped key/value heads"},
        RefusedRow{"another_kind_of_model", [](ModelFolder& f) { f.kind = "WhisperSpec"; }, "\"WhisperSpec\""},
        RefusedRow{"a_newer_layout_revision", [](ModelFolder& f) { f.revision = 8; }, "layout revision 8"},
        RefusedRow{"a_missing_weight",
                   [](ModelFolder& f) { f.writer.variables().erase("decoder/layer_1/ffn/linear_1/weight"); },
                   "lacks the variable decoder/layer_1/ffn/linear_1/weight"},
        RefusedRow{"a_weight_of_the_wrong_shape",
                   [](ModelFolder& f) {
                       f.writer.add("encoder/layer_0/self_attention/linear_1/weight", {16, 17},
                                    std::vector<float>(16 * 17, 0.1f));
                   },
                   "encoder/layer_0/self_attention/linear_1/weight has the shape [16, 17], expected [16, 16]"},
        RefusedRow{"integer_weights_without_a_scale",
                   [](ModelFolder& f) {
                       f.writer.add("encoder/layer_0/ffn/linear_1/weight", {16, 24}, std::vector<float>(16 * 24, 3.0f),
                                    Storage::Int32);
                   },
                   "holds integers without a scale"},
        RefusedRow{"heads_that_do_not_divide_the_depth",
                   [](ModelFolder& f) { f.writer.addScalar("encoder/num_heads", 3.0f, Storage::Int16); },
                   "not divisible by its 3 attention heads"},
        RefusedRow{"an_unknown_activation",
                   [](ModelFolder& f) { f.writer.addScalar("decoder/activation", 9.0f, Storage::Int8); },
                   "activation function number 9"},
        RefusedRow{"multi_query_attention_in_the_configuration",
                   [](ModelFolder& f) {
                       replaceInConfig(f, "\"multi_query_attention\": false", "\"multi_query_attention\": true");
                   },
                   "multi-query attention"},
        RefusedRow{"no_decoder_start_token",
                   [](ModelFolder& f) {
                       replaceInConfig(f, "\"decoder_start_token\": \"</s>\"", "\"decoder_start_token\": null");
                   },
                   "needs a target prefix"},
        RefusedRow{"an_empty_key_value_head_count",
                   [](ModelFolder& f) {
                       f.writer.add("decoder/layer_0/self_attention/num_heads_kv", {0}, {}, Storage::Int32);
                   },
                   "decoder/layer_0/self_attention/num_heads_kv should be a single value but has the shape [0]"},
        RefusedRow{"an_empty_head_width",
                   [](ModelFolder& f) {
                       f.writer.add("encoder/layer_1/self_attention/head_dim", {0}, {}, Storage::Int32);
                   },
                   "encoder/layer_1/self_attention/head_dim should be a single value but has the shape [0]"},
        RefusedRow{"an_empty_query_scale",
                   [](ModelFolder& f) { f.writer.add("decoder/layer_1/attention/queries_scale", {0}, {}); },
                   "decoder/layer_1/attention/queries_scale should be a single value but has the shape [0]"},
        RefusedRow{"an_empty_embedding_scale",
                   [](ModelFolder& f) { f.writer.add("decoder/scale_embeddings", {0}, {}); },
                   "decoder/scale_embeddings should be a single value but has the shape [0]"},
        RefusedRow{"two_head_counts_where_one_is_expected",
                   [](ModelFolder& f) {
                       f.writer.add("encoder/num_heads", {2}, {2.0f, 2.0f}, Storage::Int16);
                   },
                   "encoder/num_heads should be a single value but has the shape [2]"},
        RefusedRow{"neither_the_start_token_nor_the_unknown_token_in_the_target_vocabulary",
                   [](ModelFolder& f) {
                       f.layout = VocabularyLayout::SplitJson;
                       f.targetTokens[1] = "not-unknown";
                       replaceInConfig(f, "\"decoder_start_token\": \"</s>\"", "\"decoder_start_token\": \"<s>\"");
                   },
                   "lacks both its start token \"<s>\" and its unknown token \"<unk>\""},
        RefusedRow{"an_end_token_outside_the_vocabulary",
                   [](ModelFolder& f) { replaceInConfig(f, "\"eos_token\": \"</s>\"", "\"eos_token\": \"<eos>\""); },
                   "target vocabulary lacks the token \"<eos>\""},
        RefusedRow{"a_configuration_that_is_not_json", [](ModelFolder& f) { f.config = "{ not json"; },
                   "config.json is not valid JSON"},
        RefusedRow{"a_vocabulary_shorter_than_the_embeddings", [](ModelFolder& f) { f.sourceTokens.pop_back(); },
                   "source vocabulary has 23 tokens but its embeddings have 24 rows"},
        RefusedRow{"no_vocabulary", [](ModelFolder& f) { f.layout = VocabularyLayout::Missing; },
                   "has no vocabulary file"},
        RefusedRow{"no_model_file", [](ModelFolder& f) { f.writeModel = false; },
                   "Could not open the translation model file"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutRow {
    const char* name;
    VocabularyLayout layout;
    bool withConfig;
};

class VocabularyLayouts : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(VocabularyLayouts, LoadWithTheirTokens)
{
    const LayoutRow& row = GetParam();
    ModelFolder folder;
    folder.layout = row.layout;
    // Distinct target tokens show which file each side was read from.
    for (std::size_t i = 2; i < folder.targetTokens.size(); ++i)
        folder.targetTokens[i] = "target" + std::to_string(i);
    if (!row.withConfig) {
        // Without config.json the decoder starts from "<s>".
        folder.config.clear();
        folder.sourceTokens[2] = "<s>";
        folder.targetTokens[2] = "<s>";
    }
    const qrv::mt::TranslationModel model(folder.write(row.name));
    const bool split = row.layout == VocabularyLayout::SplitJson || row.layout == VocabularyLayout::SplitText;
    EXPECT_EQ(model.sourceVocabulary().size(), 24u);
    EXPECT_EQ(model.targetVocabulary().size(), 24u);
    EXPECT_EQ(model.sourceVocabulary().token(5), "tok5");
    EXPECT_EQ(model.targetVocabulary().token(5), split ? "target5" : "tok5");
    EXPECT_EQ(model.targetEosId(), 0u);
    EXPECT_EQ(model.sourceUnkId(), 1u);
    EXPECT_EQ(model.decoderStartId(), row.withConfig ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(TranslationModel, VocabularyLayouts,
                         ::testing::Values(LayoutRow{"shared_json", VocabularyLayout::SharedJson, true},
                                           LayoutRow{"shared_text", VocabularyLayout::SharedText, true},
                                           LayoutRow{"split_json", VocabularyLayout::SplitJson, true},
                                           LayoutRow{"split_text", VocabularyLayout::SplitText, true},
                                           LayoutRow{"without_config_json", VocabularyLayout::SharedJson, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(TranslationModel, ReadsTheConfigurationAsConvertersWriteIt)
{
    ModelFolder folder;
    folder.config = R"({
  "add_source_bos": false,
  "add_source_eos": false,
  "bos_token": "<s>",
  "decoder_start_token": "</s>",
  "eos_token": "</s>",
  "layer_norm_epsilon": null,
  "multi_query_attention": false,
  "unk_token": "<unk>"
}
)";
    const qrv::mt::TranslationModel model(folder.write("converted_config"));
    EXPECT_FLOAT_EQ(model.config().layerNormEpsilon, 1e-5f) << "null means the default";
    EXPECT_EQ(model.decoderStartId(), 0u);
    EXPECT_FALSE(model.config().addSourceEos);

    ModelFolder withEpsilon;
    withEpsilon.config = R"({"layer_norm_epsilon": 1e-06, "decoder_start_token": "</s>", "add_source_eos": true})";
    const qrv::mt::TranslationModel other(withEpsilon.write("epsilon_config"));
    EXPECT_FLOAT_EQ(other.config().layerNormEpsilon, 1e-6f);
    EXPECT_TRUE(other.config().addSourceEos);
    EXPECT_EQ(other.sourceEosId(), 0u);
}

} // namespace
