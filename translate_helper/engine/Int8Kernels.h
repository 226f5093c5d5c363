// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// The 8-bit integer arithmetic of products with 8-bit weights: activations
// quantised per row, and integer dot products of one quantised row against
// rows of weights. The dot products come in three builds with identical
// results, chosen at run time by what the processor offers: AVX-512 with its
// 8-bit dot-product instruction (VNNI), AVX2, and plain C++.
namespace qrv::mt::int8 {

enum class InstructionSet { Portable = 0, Avx2 = 1, Avx512Vnni = 2 };

// The fastest set this processor runs.
InstructionSet bestInstructionSet();
bool isSupported(InstructionSet set);
const char* name(InstructionSet set);

// Quantises `count` values to 8 bits with one scale for the row,
// 127 / max |x| (1 for a row of zeros): q = x · scale rounded to the nearest
// integer, within [-127, 127]. Returns the scale.
float quantiseRow(const float* x, std::size_t count, std::int8_t* q);

// out[r] = Σₖ x[k] · weights[r · columns + k] for r in [0, rows), exactly, in
// 32-bit integers. Weights may hold -128; x must lie within [-127, 127].
void dotRows(InstructionSet set, const std::int8_t* x, const std::int8_t* weights, std::size_t columns,
             std::size_t rows, std::int32_t* out);

// The same for `xRows` rows of x, each `columns` long:
// out[i · outStride + r] = Σₖ x[i · columns + k] · weights[r · columns + k].
// Each load of a weight vector serves several rows of x.
void dotRows(InstructionSet set, const std::int8_t* x, std::size_t xRows, const std::int8_t* weights,
             std::size_t columns, std::size_t rows, std::int32_t* out, std::size_t outStride);

} // namespace qrv::mt::int8
