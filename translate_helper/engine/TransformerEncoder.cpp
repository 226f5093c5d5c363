// SPDX-License-Identifier: MIT
#include "TransformerEncoder.h"

#include "Attention.h"
#include "Ops.h"

#include <algorithm>
#include <stdexcept>

namespace qrv::mt {

TransformerEncoder::TransformerEncoder(const EncoderWeights& weights, std::size_t depth, float epsilon)
    : m_weights(weights), m_depth(depth), m_epsilon(epsilon)
{}

EncodedBatch TransformerEncoder::encode(const std::vector<std::vector<std::size_t>>& ids) const
{
    const std::size_t d = m_depth;
    EncodedBatch out;
    out.depth = d;
    for (const auto& sequence : ids) {
        if (sequence.empty())
            throw std::logic_error("the encoder was given an empty sequence");
        out.lengths.push_back(sequence.size());
        out.maxLength = std::max(out.maxLength, sequence.size());
    }
    const std::size_t batch = ids.size();
    const std::size_t length = out.maxLength;
    const std::size_t rows = batch * length;
    const Matrix* stored = m_weights.positionEncodings ? &*m_weights.positionEncodings : nullptr;
    if (stored && length > stored->rows)
        throw std::runtime_error("A sentence has " + std::to_string(length)
                                 + " tokens; the translation model reads at most " + std::to_string(stored->rows)
                                 + ".");

    std::vector<float>& x = out.states;
    x.assign(rows * d, 0.0f);
    std::vector<float> scratch(d);
    for (std::size_t b = 0; b < batch; ++b) {
        for (std::size_t t = 0; t < ids[b].size(); ++t) {
            const std::size_t id = ids[b][t];
            if (id >= m_weights.embeddings.rows)
                throw std::logic_error("a source token id is outside the vocabulary");
            float* row = x.data() + (b * length + t) * d;
            const float* embedding = m_weights.embeddings.row(id, scratch.data());
            for (std::size_t i = 0; i < d; ++i)
                row[i] = embedding[i] * m_weights.embeddingScale;
            ops::addPositionEncoding(row, d, t, stored);
        }
    }
    if (m_weights.embeddingNorm)
        ops::layerNorm(x.data(), rows, d, *m_weights.embeddingNorm, m_epsilon, x.data());

    const std::size_t heads = m_weights.heads;
    const std::size_t headDepth = d / heads;
    std::vector<float> normed(rows * d);
    std::vector<float> qkv(rows * 3 * d);
    std::vector<float> context(rows * d, 0.0f);
    std::vector<float> sublayer(rows * d);
    std::vector<float> hidden;

    const auto sublayerInput = [&](const LayerNormWeights& norm) {
        return ops::sublayerInput(x.data(), rows, d, norm, m_weights.preNorm, m_epsilon, normed.data());
    };
    const auto addResidual = [&](const LayerNormWeights& norm) {
        ops::addResidual(x.data(), sublayer.data(), rows, d, norm, m_weights.preNorm, m_epsilon);
    };

    for (const EncoderLayerWeights& layer : m_weights.layers) {
        const SelfAttentionWeights& attention = layer.selfAttention;
        ops::linear(sublayerInput(attention.norm), rows, attention.queryKeyValue, qkv.data());
        const std::size_t stride = 3 * d;
        // Each (sequence, head) pair is attended on its own, shared among the
        // threads; every query row of the sequence, padded ones included,
        // looks at the sequence's real positions only.
        ops::forEachPart(batch * heads, [&](std::size_t begin, std::size_t end) {
            thread_local std::vector<float> weights;
            for (std::size_t pair = begin; pair < end; ++pair) {
                const std::size_t b = pair / heads;
                const std::size_t offset = (pair % heads) * headDepth;
                const std::size_t keys = out.lengths[b];
                const float* base = qkv.data() + b * length * stride;
                for (std::size_t t = 0; t < length; ++t)
                    ops::attendHead(base + t * stride, base + d, base + 2 * d, keys, stride, offset, headDepth,
                                    attention.queryScale, weights, context.data() + (b * length + t) * d);
            }
        });
        ops::linear(context.data(), rows, attention.output, sublayer.data());
        addResidual(attention.norm);

        const FeedForwardWeights& ffn = layer.feedForward;
        hidden.resize(rows * ffn.inner.weight.rows);
        ops::linear(sublayerInput(ffn.norm), rows, ffn.inner, hidden.data());
        ops::activate(hidden.data(), hidden.size(), m_weights.activation);
        ops::linear(hidden.data(), rows, ffn.outer, sublayer.data());
        addResidual(ffn.norm);
    }
    if (m_weights.finalNorm)
        ops::layerNorm(x.data(), rows, d, *m_weights.finalNorm, m_epsilon, x.data());
    return out;
}

} // namespace qrv::mt
