// SPDX-License-Identifier: MIT
#include "Ops.h"

#include "WorkerPool.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qrv::mt::ops {

namespace {

// Products smaller than this run on the calling thread alone: sharing them
// out costs more than it saves.
constexpr std::size_t kParallelMultiplyAdds = std::size_t{1} << 17;
// From this many rows on, the BLAS library shares a product among its own
// threads well. Below it the library would cut the few input rows among its
// threads, each streaming the whole weight matrix, so the worker pool cuts
// the weight matrix by output rows instead.
constexpr std::size_t kLibraryThreadsMinimumRows = 32;

int g_threads = 1;        // what the caller asked for
int g_activeThreads = -1; // what the BLAS library is set to now
std::unique_ptr<WorkerPool> g_pool;

void useThreads(int threads)
{
    if (threads != g_activeThreads) {
        openblas_set_num_threads(threads);
        g_activeThreads = threads;
    }
}

// y[:, first..first+count) = x · W[first..first+count)ᵀ, on the calling thread's BLAS call.
void multiplySlice(const float* x, std::size_t rows, const Matrix& w, std::size_t first, std::size_t count, float* y)
{
    const auto in = static_cast<blasint>(w.columns);
    const float* slice = w.data() + first * w.columns;
    if (rows == 1) {
        // One row is a matrix-vector product, which streams the weights once without packing them.
        cblas_sgemv(CblasRowMajor, CblasNoTrans, static_cast<blasint>(count), in, 1.0f, slice, in, x, 1, 0.0f,
                    y + first, 1);
    } else {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(rows), static_cast<blasint>(count),
                    in, 1.0f, x, in, slice, in, 0.0f, y + first, static_cast<blasint>(w.rows));
    }
}

} // namespace

void linear(const float* x, std::size_t rows, const LinearWeights& w, float* y)
{
    const std::size_t out = w.weight.rows;
    const bool large = rows * out * w.weight.columns >= kParallelMultiplyAdds;
    if (large && rows < kLibraryThreadsMinimumRows && g_pool && g_pool->size() > 1) {
        useThreads(1);
        const std::size_t parts = g_pool->size();
        // Slices of whole cache lines of output.
        const std::size_t slice = ((out + parts - 1) / parts + 15) & ~std::size_t{15};
        g_pool->run([&](std::size_t part) {
            const std::size_t first = part * slice;
            if (first < out)
                multiplySlice(x, rows, w.weight, first, std::min(slice, out - first), y);
        });
    } else {
        useThreads(large ? g_threads : 1);
        multiplySlice(x, rows, w.weight, 0, out, y);
    }
    if (const float* bias = w.biasData()) {
        for (std::size_t r = 0; r < rows; ++r) {
            float* row = y + r * out;
            for (std::size_t i = 0; i < out; ++i)
                row[i] += bias[i];
        }
    }
}

void layerNorm(const float* x, std::size_t rows, std::size_t depth, const LayerNormWeights& w, float epsilon,
               float* y)
{
    const float* gamma = w.gamma->data();
    const float* beta = w.beta->data();
    for (std::size_t r = 0; r < rows; ++r) {
        const float* in = x + r * depth;
        float* out = y + r * depth;
        double sum = 0.0;
        for (std::size_t i = 0; i < depth; ++i)
            sum += in[i];
        const float mean = static_cast<float>(sum / static_cast<double>(depth));
        double squares = 0.0;
        for (std::size_t i = 0; i < depth; ++i) {
            const float centred = in[i] - mean;
            squares += static_cast<double>(centred) * centred;
        }
        const float inverse =
            1.0f / std::sqrt(static_cast<float>(squares / static_cast<double>(depth)) + epsilon);
        for (std::size_t i = 0; i < depth; ++i)
            out[i] = (in[i] - mean) * inverse * gamma[i] + beta[i];
    }
}

const float* sublayerInput(const float* x, std::size_t rows, std::size_t depth, const LayerNormWeights& norm,
                           bool preNorm, float epsilon, float* scratch)
{
    if (!preNorm)
        return x;
    layerNorm(x, rows, depth, norm, epsilon, scratch);
    return scratch;
}

void addResidual(float* x, const float* sublayer, std::size_t rows, std::size_t depth, const LayerNormWeights& norm,
                 bool preNorm, float epsilon)
{
    for (std::size_t i = 0; i < rows * depth; ++i)
        x[i] += sublayer[i];
    if (!preNorm)
        layerNorm(x, rows, depth, norm, epsilon, x);
}

void activate(float* x, std::size_t count, Activation activation)
{
    constexpr float kSqrt2OverPi = 0.7978845608028654f;
    constexpr float kInvSqrt2 = 0.7071067811865476f;
    switch (activation) {
    case Activation::Relu:
        for (std::size_t i = 0; i < count; ++i)
            x[i] = std::max(x[i], 0.0f);
        break;
    case Activation::GeluTanh:
        for (std::size_t i = 0; i < count; ++i) {
            const float v = x[i];
            x[i] = 0.5f * v * (1.0f + std::tanh(kSqrt2OverPi * (v + 0.044715f * v * v * v)));
        }
        break;
    case Activation::Swish:
        for (std::size_t i = 0; i < count; ++i)
            x[i] = x[i] / (1.0f + std::exp(-x[i]));
        break;
    case Activation::Gelu:
        for (std::size_t i = 0; i < count; ++i)
            x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * kInvSqrt2));
        break;
    case Activation::GeluSigmoid:
        for (std::size_t i = 0; i < count; ++i)
            x[i] = x[i] / (1.0f + std::exp(-1.702f * x[i]));
        break;
    case Activation::Tanh:
        for (std::size_t i = 0; i < count; ++i)
            x[i] = std::tanh(x[i]);
        break;
    }
}

void softmax(float* x, std::size_t count)
{
    float maximum = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < count; ++i)
        maximum = std::max(maximum, x[i]);
    if (!std::isfinite(maximum)) {
        std::fill(x, x + count, 0.0f);
        return;
    }
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = std::exp(x[i] - maximum);
        sum += x[i];
    }
    const float inverse = 1.0f / sum;
    for (std::size_t i = 0; i < count; ++i)
        x[i] *= inverse;
}

void addPositionEncoding(float* row, std::size_t depth, std::size_t position, const Matrix* stored)
{
    if (stored) {
        const float* encoding = stored->data() + position * depth;
        for (std::size_t i = 0; i < depth; ++i)
            row[i] += encoding[i];
        return;
    }
    const std::size_t half = depth / 2;
    const float increment = std::log(10000.0f) / static_cast<float>(std::max<std::size_t>(half, 2) - 1);
    for (std::size_t i = 0; i < half; ++i) {
        const float angle = static_cast<float>(position) * std::exp(-static_cast<float>(i) * increment);
        row[i] += std::sin(angle);
        row[half + i] += std::cos(angle);
    }
}

void setThreadCount(int threads)
{
    g_threads = std::max(1, threads);
    if (!g_pool || g_pool->size() != static_cast<std::size_t>(g_threads))
        g_pool = std::make_unique<WorkerPool>(static_cast<std::size_t>(g_threads));
    useThreads(g_threads);
}

} // namespace qrv::mt::ops
