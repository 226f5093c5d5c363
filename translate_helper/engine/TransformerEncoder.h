// SPDX-License-Identifier: MIT
#pragma once

#include "TransformerWeights.h"

#include <cstddef>
#include <vector>

namespace qrv::mt {

// The encoder's output for a batch: one row of `depth` values per source
// position, the sequences padded to the longest one.
struct EncodedBatch {
    std::size_t depth = 0;
    std::size_t maxLength = 0;
    std::vector<std::size_t> lengths;
    std::vector<float> states; // [batch × maxLength × depth]

    const float* row(std::size_t example, std::size_t position) const
    {
        return states.data() + (example * maxLength + position) * depth;
    }
};

// Runs the encoder stack over a batch of token-id sequences. Padding never
// reaches a real position: each sequence's attention looks only at its own
// positions. Not thread-safe; the weights must outlive the encoder.
class TransformerEncoder {
public:
    TransformerEncoder(const EncoderWeights& weights, std::size_t depth, float epsilon);

    // Every sequence must be non-empty and, when the model stores its
    // position encodings, no longer than their count.
    EncodedBatch encode(const std::vector<std::vector<std::size_t>>& ids) const;

private:
    const EncoderWeights& m_weights;
    std::size_t m_depth;
    float m_epsilon;
};

} // namespace qrv::mt
