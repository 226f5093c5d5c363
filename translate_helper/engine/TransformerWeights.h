// SPDX-License-Identifier: MIT
#pragma once

#include "ModelFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qrv::mt {

enum class Activation { Relu = 0, GeluTanh = 1, Swish = 2, Gelu = 3, GeluSigmoid = 4, Tanh = 5 };

// A matrix held by the model, row-major [rows × columns]: float values, or
// 8-bit values with a scale per row. Float values are read in place from the
// model file and may lie off a float boundary (see FloatValues).
struct Matrix {
    std::shared_ptr<const FloatValues> storage; // null for an 8-bit matrix
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::shared_ptr<const Int8Rows> int8;

    bool isInt8() const { return int8 != nullptr; }
    // The float values; only for a matrix that is not 8-bit. Read them as
    // floats only when `aligned()`; the float kernels read them anywhere.
    const float* data() const { return storage->data(); }
    bool aligned() const { return !int8 && storage->aligned(); }
    // Row r as float: a pointer into the values, or for an 8-bit matrix or
    // one off a float boundary the row copied or turned into float in
    // `scratch` (room for `columns` values).
    const float* row(std::size_t r, float* scratch) const
    {
        if (!int8) {
            const float* values = data() + r * columns;
            if (storage->aligned())
                return values;
            std::memcpy(scratch, values, columns * sizeof(float));
            return scratch;
        }
        const std::int8_t* stored = int8->values.data() + r * columns;
        const float scale = int8->scales[r];
        for (std::size_t c = 0; c < columns; ++c)
            scratch[c] = static_cast<float>(stored[c]) / scale;
        return scratch;
    }
};

// y = x · weightᵀ + bias, weight [out × in].
struct LinearWeights {
    Matrix weight;
    std::shared_ptr<const FloatValues> bias; // may be empty
    const float* biasData() const { return bias ? bias->data() : nullptr; }
};

struct LayerNormWeights {
    std::shared_ptr<const FloatValues> gamma;
    std::shared_ptr<const FloatValues> beta;
};

struct FeedForwardWeights {
    LayerNormWeights norm;
    LinearWeights inner; // [ffn × d]
    LinearWeights outer; // [d × ffn]
};

struct SelfAttentionWeights {
    LayerNormWeights norm;
    LinearWeights queryKeyValue; // fused [3d × d]: queries, keys, values
    LinearWeights output;        // [d × d]
    float queryScale = 1.0f;
};

struct CrossAttentionWeights {
    LayerNormWeights norm;
    LinearWeights query;    // [d × d]
    LinearWeights keyValue; // fused [2d × d]: keys, values
    LinearWeights output;   // [d × d]
    float queryScale = 1.0f;
};

struct EncoderLayerWeights {
    SelfAttentionWeights selfAttention;
    FeedForwardWeights feedForward;
};

struct DecoderLayerWeights {
    SelfAttentionWeights selfAttention;
    std::optional<CrossAttentionWeights> crossAttention;
    FeedForwardWeights feedForward;
};

// What encoder and decoder share: embeddings and how they enter the stack.
struct StackWeights {
    Matrix embeddings; // [vocabulary × d]
    float embeddingScale = 1.0f;
    std::optional<Matrix> positionEncodings; // [positions × d]; sinusoidal when absent
    std::optional<LayerNormWeights> embeddingNorm;
    std::optional<LayerNormWeights> finalNorm;
    std::size_t heads = 0;
    bool preNorm = true;
    Activation activation = Activation::Relu;
};

struct EncoderWeights : StackWeights {
    std::vector<EncoderLayerWeights> layers;
};

struct DecoderWeights : StackWeights {
    std::vector<DecoderLayerWeights> layers;
    LinearWeights projection; // [vocabulary × d]
    bool startFromZeroEmbedding = false;
};

// The encoder-decoder Transformer of a converted model, with every variable
// checked for shape. A model whose file holds a variable this engine would
// not use (relative positions, rotary embeddings, gated feed-forward, several
// source embeddings, ...) is refused, so it is never run wrongly.
struct TransformerWeights {
    std::size_t modelDepth = 0; // d
    EncoderWeights encoder;
    DecoderWeights decoder;
    // Brings the model file's pages in, on a thread of its own or on the
    // caller's (see ModelFile::pageWarmer); empty for weights not read from
    // a file.
    std::function<void(bool inBackground)> warmPages;
    // Throws when the model file was cut short while it was mapped (see
    // ModelFile::throwIfChanged); empty for weights not read from a file.
    std::function<void()> checkFile;

    static TransformerWeights fromModelFile(const ModelFile& file);
};

} // namespace qrv::mt
