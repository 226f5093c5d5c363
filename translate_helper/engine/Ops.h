// SPDX-License-Identifier: MIT
#pragma once

#include "TransformerWeights.h"

#include <cstddef>

// The numeric building blocks of the Transformer. Products run on our own
// float and integer kernels, one thread per slice: a product worth sharing is cut by weight rows among the threads of
// one worker pool, which also runs the encoder's and the decoder's attention
// head by head. The rest are plain loops on the calling thread. Activations
// are row-major [rows × depth].
namespace qrv::mt::ops {

// y = x · Wᵀ + b for `rows` rows of x; y must not alias x. With 8-bit
// weights, each row of x is quantised to 8 bits with its own scale first.
void linear(const float* x, std::size_t rows, const LinearWeights& w, float* y);

// Calls part(context, begin, end) on the pool's threads for consecutive
// ranges that together cover [0, count), and returns when all are done.
void forEachPart(std::size_t count, void (*part)(const void*, std::size_t, std::size_t), const void* context);
template <typename Part>
void forEachPart(std::size_t count, const Part& part)
{
    forEachPart(
        count,
        [](const void* context, std::size_t begin, std::size_t end) {
            (*static_cast<const Part*>(context))(begin, end);
        },
        &part);
}

// Normalises each row to zero mean and unit variance, then scales by gamma
// and shifts by beta. y may alias x.
void layerNorm(const float* x, std::size_t rows, std::size_t depth, const LayerNormWeights& w, float epsilon, float* y);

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

// The index of the first of the largest of `count` values, NaNs passed
// over; `count` when no value is above -infinity.
std::size_t firstLargest(const float* x, std::size_t count);

// Adds the position encoding of `position` to one row: the stored table's
// row when the model has one, else the sinusoidal encoding (sines in the
// first half, cosines in the second).
void addPositionEncoding(float* row, std::size_t depth, std::size_t position, const Matrix* stored);

// Shares products and attention among this many threads, the caller's
// included. The threads, the calling one too, are kept on processors of
// their own while the count holds (see WorkerPool::Placement).
void setThreadCount(int threads);
std::size_t threadCount();

} // namespace qrv::mt::ops
