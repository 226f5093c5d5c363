// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

namespace qrv::mt::ops {

// One head of one query row against `count` key rows spaced `stride` floats
// apart: the scaled dot products with the keys, their softmax, and the sum of
// the value rows (spaced like the keys) weighted by it, written to
// context[offset, offset + headDepth). The head is the floats from `offset`
// of each row. `weights` is scratch room for the count weights.
//
// The encoder runs it for every position of a sentence, the decoder for the
// step's row, so both attend with the same arithmetic.
void attendHead(const float* query, const float* keys, const float* values, std::size_t count, std::size_t stride,
                std::size_t offset, std::size_t headDepth, float scale, std::vector<float>& weights, float* context);

} // namespace qrv::mt::ops
