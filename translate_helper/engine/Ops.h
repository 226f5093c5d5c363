// SPDX-License-Identifier: MIT
#pragma once

#include "TransformerWeights.h"

#include <cstddef>

// The numeric building blocks of the Transformer. Matrix products go through
// the BLAS library (which runs its own worker threads); the rest are plain
// loops on the calling thread. Activations are row-major [rows × depth].
namespace qrv::mt::ops {

// y = x · Wᵀ + b for `rows` rows of x; y must not alias x.
void linear(const float* x, std::size_t rows, const LinearWeights& w, float* y);

// Normalises each row to zero mean and unit variance, then scales by gamma
// and shifts by beta. y may alias x.
void layerNorm(const float* x, std::size_t rows, std::size_t depth, const LayerNormWeights& w, float epsilon,
               float* y);

void activate(float* x, std::size_t count, Activation activation);

// What a sublayer reads: its rows normalised first in a pre-norm stack (into
// `scratch`), the rows themselves in a post-norm one.
const float* sublayerInput(const float* x, std::size_t rows, std::size_t depth, const LayerNormWeights& norm,
                           bool preNorm, float epsilon, float* scratch);

// Adds a sublayer's output to the rows it read; a post-norm stack then
// normalises the sum.
void addResidual(float* x, const float* sublayer, std::size_t rows, std::size_t depth, const LayerNormWeights& norm,
                 bool preNorm, float epsilon);

// Softmax over `count` values, in place; -infinity entries get 0.
void softmax(float* x, std::size_t count);

// Adds the position encoding of `position` to one row: the stored table's
// row when the model has one, else the sinusoidal encoding (sines in the
// first half, cosines in the second).
void addPositionEncoding(float* row, std::size_t depth, std::size_t position, const Matrix* stored);

// Runs the BLAS library with at most this many threads.
void setThreadCount(int threads);

} // namespace qrv::mt::ops
