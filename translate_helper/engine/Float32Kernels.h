// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// Products of a few float rows with float weights: what a decoding step does
// once per product, with one row per sentence still being decoded. A weight
// row is read from memory once and used for every input row while it is in
// the cache, with nothing packed or copied first, so a step streams its
// weights at memory speed however few rows it has.
//
// Three builds, chosen at run time by what the processor offers: AVX-512,
// AVX2 with fused multiply-add, and plain C++. All three add in the same
// order (sixteen running sums over every sixteenth column, combined pairwise,
// then the columns past the last whole sixteen one by one, each product fused
// with its addition), so they give bit-identical results, and a result does
// not depend on how the weight rows were cut among threads.
namespace qrv::mt::float32 {

enum class InstructionSet { Portable = 0, Avx2 = 1, Avx512 = 2 };

// The fastest set this processor runs.
InstructionSet bestInstructionSet();
bool isSupported(InstructionSet set);
const char* name(InstructionSet set);

// y[r · yStride + j] = Σₖ x[r · columns + k] · weights[j · columns + k] for
// r in [0, xRows) and j in [0, weightRows). y must not alias x or weights.
// The weights may lie off a float boundary (a model file packs its variables
// without padding, and they are read in place): they are only ever loaded
// with unaligned loads.
void multiplyRows(InstructionSet set, const float* x, std::size_t xRows, const float* weights, std::size_t columns,
                  std::size_t weightRows, float* y, std::size_t yStride);

} // namespace qrv::mt::float32
