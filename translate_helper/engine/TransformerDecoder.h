// SPDX-License-Identifier: MIT
#pragma once

#include "TransformerEncoder.h"
#include "TransformerWeights.h"

#include <cstddef>
#include <vector>

namespace qrv::mt {

// What the decoder keeps between steps for one batch: the keys and values of
// every earlier target position per layer (the cache that spares recomputing
// the prefix) and the projected encoder states each layer attends to.
struct DecoderState {
    struct Example {
        std::vector<std::vector<float>> keys;   // per layer, [steps × depth]
        std::vector<std::vector<float>> values; // per layer, [steps × depth]
        std::size_t sourceLength = 0;
        std::size_t steps = 0;
    };
    std::size_t sourceStride = 0;                   // padded source length
    std::vector<std::vector<float>> sourceKeyValue; // per layer, [batch × sourceStride × 2·depth]
    std::vector<Example> examples;
};

// Runs the decoder stack one target position at a time. Not thread-safe; the
// weights must outlive the decoder.
class TransformerDecoder {
public:
    TransformerDecoder(const DecoderWeights& weights, std::size_t depth, float epsilon);

    DecoderState start(const EncodedBatch& encoded) const;

    // Feeds `tokens[r]` to example `examples[r]` at target position
    // `position` (the same for all, since they advance together) and writes
    // the next-token logits, [examples × vocabulary], to `logits`.
    void step(DecoderState& state, const std::vector<std::size_t>& examples, const std::vector<std::size_t>& tokens,
              std::size_t position, std::vector<float>& logits) const;

    std::size_t vocabularySize() const { return m_weights.projection.weight.rows; }
    // The most target positions the model has encodings for, or none.
    std::size_t positionLimit() const;

private:
    const DecoderWeights& m_weights;
    std::size_t m_depth;
    float m_epsilon;
};

} // namespace qrv::mt
