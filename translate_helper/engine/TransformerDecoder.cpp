// SPDX-License-Identifier: MIT
#include "TransformerDecoder.h"

#include "Attention.h"
#include "Ops.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace qrv::mt {

namespace {

// Attention smaller than this many multiply-adds runs on the calling thread:
// sharing it out costs more than it saves.
constexpr std::size_t kParallelAttention = std::size_t{1} << 15;

struct AttentionSource {
    const float* query;
    const float* keys;
    const float* values;
    std::size_t count;
    std::size_t stride;
};

// Attention of every row, head by head: rows × heads pairs, each writing its
// own part of `context`, shared among the worker threads when there is
// enough of it. `source(r)` gives row r's query, keys, values, key count and
// key spacing.
template <typename Source>
void attendRows(std::size_t rows, std::size_t heads, std::size_t depth, float scale, std::size_t multiplyAdds,
                const Source& source, float* context)
{
    const std::size_t headDepth = depth / heads;
    const auto attend = [&](std::size_t begin, std::size_t end) {
        thread_local std::vector<float> weights;
        for (std::size_t pair = begin; pair < end; ++pair) {
            const std::size_t r = pair / heads;
            const auto [query, keys, values, count, stride] = source(r);
            ops::attendHead(query, keys, values, count, stride, (pair % heads) * headDepth, headDepth, scale, weights,
                            context + r * depth);
        }
    };
    if (multiplyAdds < kParallelAttention)
        attend(0, rows * heads);
    else
        ops::forEachPart(rows * heads, attend);
}

} // namespace

TransformerDecoder::TransformerDecoder(const DecoderWeights& weights, std::size_t depth, float epsilon)
    : m_weights(weights), m_depth(depth), m_epsilon(epsilon)
{}

std::size_t TransformerDecoder::positionLimit() const
{
    return m_weights.positionEncodings ? m_weights.positionEncodings->rows : std::numeric_limits<std::size_t>::max();
}

DecoderState TransformerDecoder::start(const EncodedBatch& encoded) const
{
    DecoderState state;
    const std::size_t layers = m_weights.layers.size();
    const std::size_t rows = encoded.lengths.size() * encoded.maxLength;
    state.sourceStride = encoded.maxLength;
    state.sourceKeyValue.resize(layers);
    for (std::size_t l = 0; l < layers; ++l) {
        state.sourceKeyValue[l].resize(rows * 2 * m_depth);
        ops::linear(encoded.states.data(), rows, m_weights.layers[l].crossAttention->keyValue,
                    state.sourceKeyValue[l].data());
    }
    state.examples.resize(encoded.lengths.size());
    for (std::size_t b = 0; b < encoded.lengths.size(); ++b) {
        state.examples[b].sourceLength = encoded.lengths[b];
        state.examples[b].keys.resize(layers);
        state.examples[b].values.resize(layers);
    }
    return state;
}

void TransformerDecoder::step(DecoderState& state, const std::vector<std::size_t>& examples,
                              const std::vector<std::size_t>& tokens, std::size_t position,
                              std::vector<float>& logits) const
{
    const std::size_t d = m_depth;
    const std::size_t n = examples.size();
    if (position >= positionLimit())
        throw std::runtime_error("The translation is longer than the " + std::to_string(positionLimit())
                                 + " positions the translation model has.");
    const Matrix* stored = m_weights.positionEncodings ? &*m_weights.positionEncodings : nullptr;

    std::vector<float> x(n * d, 0.0f);
    std::vector<float> scratch(d);
    for (std::size_t r = 0; r < n; ++r) {
        float* row = x.data() + r * d;
        if (!(position == 0 && m_weights.startFromZeroEmbedding)) {
            if (tokens[r] >= m_weights.embeddings.rows)
                throw std::logic_error("a target token id is outside the vocabulary");
            const float* embedding = m_weights.embeddings.row(tokens[r], scratch.data());
            for (std::size_t i = 0; i < d; ++i)
                row[i] = embedding[i] * m_weights.embeddingScale;
        }
        ops::addPositionEncoding(row, d, position, stored);
    }
    if (m_weights.embeddingNorm)
        ops::layerNorm(x.data(), n, d, *m_weights.embeddingNorm, m_epsilon, x.data());

    std::vector<float> normed(n * d);
    std::vector<float> projected(n * 3 * d);
    std::vector<float> context(n * d);
    std::vector<float> sublayer(n * d);
    std::vector<float> hidden;

    const auto sublayerInput = [&](const LayerNormWeights& norm) {
        return ops::sublayerInput(x.data(), n, d, norm, m_weights.preNorm, m_epsilon, normed.data());
    };
    const auto addResidual = [&](const LayerNormWeights& norm) {
        ops::addResidual(x.data(), sublayer.data(), n, d, norm, m_weights.preNorm, m_epsilon);
    };

    for (std::size_t l = 0; l < m_weights.layers.size(); ++l) {
        const DecoderLayerWeights& layer = m_weights.layers[l];

        const SelfAttentionWeights& self = layer.selfAttention;
        ops::linear(sublayerInput(self.norm), n, self.queryKeyValue, projected.data());
        // Every row's new key and value first: a row's cache may move as it grows.
        std::size_t selfWork = 0;
        for (std::size_t r = 0; r < n; ++r) {
            DecoderState::Example& example = state.examples[examples[r]];
            const float* qkv = projected.data() + r * 3 * d;
            example.keys[l].insert(example.keys[l].end(), qkv + d, qkv + 2 * d);
            example.values[l].insert(example.values[l].end(), qkv + 2 * d, qkv + 3 * d);
            selfWork += 2 * example.keys[l].size();
        }
        attendRows(
            n, m_weights.heads, d, self.queryScale, selfWork,
            [&](std::size_t r) {
                const DecoderState::Example& example = state.examples[examples[r]];
                return AttentionSource{projected.data() + r * 3 * d, example.keys[l].data(), example.values[l].data(),
                                       example.keys[l].size() / d, d};
            },
            context.data());
        ops::linear(context.data(), n, self.output, sublayer.data());
        addResidual(self.norm);

        const CrossAttentionWeights& cross = *layer.crossAttention;
        ops::linear(sublayerInput(cross.norm), n, cross.query, projected.data());
        std::size_t crossWork = 0;
        for (std::size_t r = 0; r < n; ++r)
            crossWork += 2 * state.examples[examples[r]].sourceLength * d;
        attendRows(
            n, m_weights.heads, d, cross.queryScale, crossWork,
            [&](std::size_t r) {
                const std::size_t b = examples[r];
                const float* source = state.sourceKeyValue[l].data() + b * state.sourceStride * 2 * d;
                return AttentionSource{projected.data() + r * d, source, source + d, state.examples[b].sourceLength,
                                       2 * d};
            },
            context.data());
        ops::linear(context.data(), n, cross.output, sublayer.data());
        addResidual(cross.norm);

        const FeedForwardWeights& ffn = layer.feedForward;
        hidden.resize(n * ffn.inner.weight.rows);
        ops::linear(sublayerInput(ffn.norm), n, ffn.inner, hidden.data());
        ops::activate(hidden.data(), hidden.size(), m_weights.activation);
        ops::linear(hidden.data(), n, ffn.outer, sublayer.data());
        addResidual(ffn.norm);
    }
    for (std::size_t r = 0; r < n; ++r)
        ++state.examples[examples[r]].steps;
    if (m_weights.finalNorm)
        ops::layerNorm(x.data(), n, d, *m_weights.finalNorm, m_epsilon, x.data());
    logits.resize(n * vocabularySize());
    ops::linear(x.data(), n, m_weights.projection, logits.data());
}

} // namespace qrv::mt
