// SPDX-License-Identifier: MIT
// Test-side model building: a writer of converted-model folders (model.bin,
// config.json, vocabularies) that knows the file format on its own, small
// Transformers with random or hand-set weights, and a reference forward pass
// in plain loops (double precision, full recomputation, no cache) to check
// the engine against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qrv::test {

// How a variable is stored in the file.
enum class Storage { Float32, Float16, BFloat16, Int8, Int16, Int32 };

struct WrittenVariable {
    std::vector<std::size_t> shape;
    std::vector<float> values;
    Storage storage = Storage::Float32;
};

// Writes "model.bin" in a chosen format version (1 to 6). Quantised storage
// (Int8 per row, Int16 per matrix) also writes the "<name>_scale" variable.
class ModelBinWriter {
public:
    void add(const std::string& name, std::vector<std::size_t> shape, std::vector<float> values,
             Storage storage = Storage::Float32);
    void addScalar(const std::string& name, float value, Storage storage);
    void alias(const std::string& alias, const std::string& target);
    // Raw bytes appended after the alias table (to make a damaged file).
    void write(const std::string& path, std::uint32_t formatVersion = 6,
               const std::string& modelKind = "TransformerSpec", std::uint32_t revision = 7) const;

    std::map<std::string, WrittenVariable>& variables() { return m_variables; }

private:
    std::map<std::string, WrittenVariable> m_variables;
    std::vector<std::pair<std::string, std::string>> m_aliases;
};

// The values an 8-bit (per row) or 16-bit quantisation keeps, as the reader
// must reproduce them: stored / scale, computed in float.
std::vector<float> quantisedValues(const std::vector<float>& values, std::size_t rows, Storage storage);

struct TestTransformerConfig {
    std::size_t depth = 16;
    std::size_t heads = 2;
    std::size_t ffn = 24;
    std::size_t encoderLayers = 2;
    std::size_t decoderLayers = 2;
    std::size_t vocabulary = 24;
    std::size_t positions = 40;       // stored position encodings; 0: sinusoidal
    std::size_t decoderPositions = 0; // fewer stored positions for the decoder; 0: as many as the encoder
    bool preNorm = false;
    bool finalNorm = false; // only with preNorm
    int activation = 2;     // 0 ReLU, 1 GELU tanh, 2 Swish, 3 GELU, 4 GELU sigmoid, 5 tanh
    bool layernormEmbedding = false;
    bool startFromZeroEmbedding = false;
    std::optional<float> floatEmbeddingScale; // none: the boolean flag "scale by √d"
    bool scaleEmbeddings = true;
    bool projectionBias = true;
    bool tiedEmbeddings = false; // target embeddings and projection share one stored matrix
    std::optional<float> queriesScale;
    bool oldTopLevelAttributes = false; // num_heads/pre_norm/activation at the top level (older layouts)
    Storage weightStorage = Storage::Float32;
    float layerNormEpsilon = 1e-5f;
    // Token ids of the special tokens in the vocabulary.
    std::size_t eosId = 0;
    std::size_t unkId = 1;
    std::size_t startId = 0;
};

// A small Transformer: its variables by file name, and the vocabulary.
class TestTransformer {
public:
    explicit TestTransformer(TestTransformerConfig config);

    // Random weights on a grid that half precision holds exactly.
    void randomize(std::uint32_t seed);

    const TestTransformerConfig& config() const { return m_config; }
    std::vector<float>& weight(const std::string& name) { return m_weights.at(name); }
    const std::vector<float>& weight(const std::string& name) const { return m_weights.at(name); }
    bool hasWeight(const std::string& name) const { return m_weights.count(name) != 0; }
    std::vector<std::string>& tokens() { return m_tokens; }

    // Writes model.bin, config.json and shared_vocabulary.json into `folder`.
    // Quantised storage replaces the weights here with the values the file
    // keeps, so the reference computes with what the engine reads.
    void writeFolder(const std::string& folder, std::uint32_t formatVersion = 6, std::uint32_t revision = 7);
    // The writer filled with every variable; tests may add or drop some.
    ModelBinWriter makeWriter();
    std::string configJson() const;

    // Reference forward pass.
    std::vector<std::vector<double>> encode(const std::vector<std::size_t>& source) const;
    // Next-token logits after the target prefix (which starts with the start token).
    std::vector<double> nextLogits(const std::vector<std::vector<double>>& encoded,
                                   const std::vector<std::size_t>& prefix) const;

    struct GreedyOptions {
        double repetitionPenalty = 1.0;
        std::size_t noRepeatNgram = 0;
        bool disableUnk = false;
        std::size_t maxLength = 64;
        std::size_t minLength = 1;
    };
    struct GreedyResult {
        std::vector<std::size_t> tokens;
        bool complete = false;
    };
    GreedyResult greedy(const std::vector<std::size_t>& source, const GreedyOptions& options) const;

private:
    std::vector<double> embed(const std::string& scope, std::size_t token, std::size_t position, bool zero) const;
    std::vector<double> layerNorm(const std::string& scope, const std::vector<double>& x) const;
    std::vector<double> linear(const std::string& scope, const std::vector<double>& x) const;
    std::vector<double> attention(const std::vector<double>& query, const std::vector<std::vector<double>>& keys,
                                  const std::vector<std::vector<double>>& values) const;
    double activate(double x) const;
    void selfAttentionBlock(const std::string& scope, std::vector<std::vector<double>>& x, bool causal) const;
    void feedForwardBlock(const std::string& scope, std::vector<std::vector<double>>& x) const;
    void residual(const std::string& norm, std::vector<double>& row, const std::vector<double>& y) const;

    TestTransformerConfig m_config;
    std::map<std::string, std::vector<float>> m_weights;
    std::map<std::string, std::vector<std::size_t>> m_shapes;
    std::vector<std::string> m_tokens;
};

// Trains a SentencePiece model with the spm_train program; returns the path
// of the .model file. `corpus` is written to a file first.
std::string trainSentencePiece(const std::string& folder, const std::string& name, const std::string& corpus,
                               const std::string& modelType = "word");

// The pieces of a SentencePiece model, by id.
std::vector<std::string> sentencePiecePieces(const std::string& modelPath);

} // namespace qrv::test
