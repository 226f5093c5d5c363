// SPDX-License-Identifier: MIT
#include "Ops.h"

#include "Float32Kernels.h"
#include "Int8Kernels.h"
#include "WorkerPool.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace qrv::mt::ops {

namespace {

// Products smaller than this run on the calling thread alone: sharing them
// out costs more than it saves.
constexpr std::size_t kParallelMultiplyAdds = std::size_t{1} << 15;
// Weight rows are shared out and walked in blocks of this many: whole cache
// lines of output, and a block of 8-bit weights small enough to stay in the
// cache while every input row passes over it.
constexpr std::size_t kRowBlock = 16;
// Our float kernels take this many input rows at a time: each weight row is
// read once for the group while it is in the cache.
constexpr std::size_t kStreamedRows = 16;

// Whether the vector paths below may use AVX-512: the float kernels' own
// choice, made once (AVX-512 with AVX2 and FMA).
bool hasAvx512()
{
    return float32::bestInstructionSet() == float32::InstructionSet::Avx512;
}

std::unique_ptr<WorkerPool> g_pool;

// y[:, first..first+count) = x · W[first..first+count)ᵀ + b, on one thread.
void multiplySlice(const float* x, std::size_t rows, const LinearWeights& w, std::size_t first, std::size_t count,
                   float* y)
{
    const Matrix& m = w.weight;
    const float* slice = m.data() + first * m.columns;
    // Our kernels load floats from any address, so weights off a float
    // boundary are read in place too; a group of input rows at a time.
    for (std::size_t r = 0; r < rows; r += kStreamedRows)
        float32::multiplyRows(float32::bestInstructionSet(), x + r * m.columns, std::min(kStreamedRows, rows - r),
                              slice, m.columns, count, y + r * m.rows + first, m.rows);
    if (const float* bias = w.biasData()) {
        for (std::size_t r = 0; r < rows; ++r) {
            float* row = y + r * m.rows;
            for (std::size_t i = first; i < first + count; ++i)
                row[i] += bias[i];
        }
    }
}

#if defined(__x86_64__)
// scaleDots sixteen at a time, up to the last whole sixteen; returns how many
// it did. (Masked forms: the unmasked ones trip a false warning about an
// undefined vector in this compiler's headers.)
__attribute__((target("avx512f"))) std::size_t scaleDotsAvx512(const std::int32_t* dots, std::size_t count,
                                                               float xScale, const float* scales, const float* bias,
                                                               float* out)
{
    constexpr __mmask16 all = 0xFFFF;
    const __m512 xScales16 = _mm512_set1_ps(xScale);
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m512 dot = _mm512_maskz_cvtepi32_ps(all, _mm512_loadu_si512(dots + j));
        __m512 value = _mm512_maskz_div_ps(all, dot, _mm512_maskz_mul_ps(all, xScales16, _mm512_loadu_ps(scales + j)));
        if (bias)
            value = _mm512_maskz_add_ps(all, value, _mm512_loadu_ps(bias + j));
        _mm512_storeu_ps(out + j, value);
    }
    return j;
}
#endif

// out[j] = dots[j] / (xScale · scales[j]) + bias[j] for j in [0, count);
// no bias when `bias` is null.
void scaleDots(const std::int32_t* dots, std::size_t count, float xScale, const float* scales, const float* bias,
               float* out)
{
    std::size_t j = 0;
#if defined(__x86_64__)
    if (hasAvx512())
        j = scaleDotsAvx512(dots, count, xScale, scales, bias, out);
    // Four at a time: the same divisions and additions, in vector lanes.
    const __m128 xScales4 = _mm_set1_ps(xScale);
    for (; j + 4 <= count; j += 4) {
        const __m128 dot = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + j)));
        __m128 value = _mm_div_ps(dot, _mm_mul_ps(xScales4, _mm_loadu_ps(scales + j)));
        if (bias)
            value = _mm_add_ps(value, _mm_loadu_ps(bias + j));
        _mm_storeu_ps(out + j, value);
    }
#endif
    for (; j < count; ++j) {
        out[j] = static_cast<float>(dots[j]) / (xScale * scales[j]);
        if (bias)
            out[j] += bias[j];
    }
}

// The same with 8-bit weights and the input rows already quantised:
// y = (xq · Wqᵀ) / (x scale · row scale) + b.
void multiplySliceInt8(const std::int8_t* xq, const float* xScales, std::size_t rows, const LinearWeights& w,
                       std::size_t first, std::size_t count, float* y)
{
    const Matrix& m = w.weight;
    const std::size_t in = m.columns;
    const std::int8_t* values = m.int8->values.data();
    const float* scales = m.int8->scales.data();
    const float* bias = w.biasData();
    const int8::InstructionSet set = int8::bestInstructionSet();
    thread_local std::vector<std::int32_t> dots;
    if (rows == 1) {
        // One input row (a decoding step of one sentence): the whole slice in
        // one call, so the kernel streams its weight rows without a break.
        dots.resize(count);
        int8::dotRows(set, xq, values + first * in, in, count, dots.data());
        scaleDots(dots.data(), count, xScales[0], scales + first, bias ? bias + first : nullptr, y + first);
        return;
    }
    // A block of weight rows at a time, every input row passing over it.
    dots.resize(rows * kRowBlock);
    for (std::size_t block = first; block < first + count; block += kRowBlock) {
        const std::size_t n = std::min(kRowBlock, first + count - block);
        int8::dotRows(set, xq, rows, values + block * in, in, n, dots.data(), n);
        for (std::size_t r = 0; r < rows; ++r)
            scaleDots(dots.data() + r * n, n, xScales[r], scales + block, bias ? bias + block : nullptr,
                      y + r * m.rows + block);
    }
}

// Pieces of a shared job per thread: a few, so a thread that starts late or
// is interrupted leaves little for the others to wait for.
constexpr std::size_t kPiecesPerThread = 4;

// Calls slice(first, count) over [0, total) in one piece, or, for a product
// worth sharing, in slices of whole row blocks spread over the pool.
template <typename Slice>
void shareRows(std::size_t total, std::size_t multiplyAdds, const Slice& slice)
{
    if (multiplyAdds < kParallelMultiplyAdds) {
        slice(std::size_t{0}, total);
        return;
    }
    forEachPart((total + kRowBlock - 1) / kRowBlock, [&](std::size_t beginBlock, std::size_t endBlock) {
        const std::size_t first = beginBlock * kRowBlock;
        const std::size_t end = std::min(total, endBlock * kRowBlock);
        if (first < end)
            slice(first, end - first);
    });
}

} // namespace

void linear(const float* x, std::size_t rows, const LinearWeights& w, float* y)
{
    const std::size_t out = w.weight.rows;
    const std::size_t in = w.weight.columns;
    const std::size_t multiplyAdds = rows * out * in;
    if (!w.weight.isInt8()) {
        shareRows(out, multiplyAdds,
                  [&](std::size_t first, std::size_t count) { multiplySlice(x, rows, w, first, count, y); });
        return;
    }
    // The input rows are quantised once, each with its own scale, as the
    // model format's runtime does; the weights stay as they are stored.
    thread_local std::vector<std::int8_t> quantised;
    thread_local std::vector<float> scales;
    quantised.resize(rows * in);
    scales.resize(rows);
    for (std::size_t r = 0; r < rows; ++r)
        scales[r] = int8::quantiseRow(x + r * in, in, quantised.data() + r * in);
    const std::int8_t* xq = quantised.data();
    const float* xScales = scales.data();
    shareRows(out, multiplyAdds,
              [&](std::size_t first, std::size_t count) { multiplySliceInt8(xq, xScales, rows, w, first, count, y); });
}

void forEachPart(std::size_t count, void (*part)(const void*, std::size_t, std::size_t), const void* context)
{
    if (count == 0)
        return;
    if (!g_pool || g_pool->size() == 1 || count == 1) {
        part(context, 0, count);
        return;
    }
    const std::size_t pieces = std::min(count, g_pool->size() * kPiecesPerThread);
    g_pool->forEach(pieces,
                    [&](std::size_t piece) { part(context, count * piece / pieces, count * (piece + 1) / pieces); });
}

namespace {

#if defined(__x86_64__)
// The sum of a row's first `count` values (a whole number of sixteens) and
// the sum of their squares about `mean`, in doubles, as layerNorm takes them:
// sixteen running sums (two vectors of eight) instead of one chain of
// dependent additions. (Masked conversions: the unmasked one trips a false
// warning about an undefined vector in this compiler's headers.)
__attribute__((target("avx512f"))) double sumLanesDouble(__m512d a, __m512d b)
{
    double lanes[8];
    _mm512_storeu_pd(lanes, _mm512_add_pd(a, b));
    double sum = 0.0;
    for (const double lane : lanes)
        sum += lane;
    return sum;
}

__attribute__((target("avx512f"))) double rowSumAvx512(const float* in, std::size_t count)
{
    __m512d low = _mm512_setzero_pd();
    __m512d high = _mm512_setzero_pd();
    for (std::size_t i = 0; i + 16 <= count; i += 16) {
        low = _mm512_add_pd(low, _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(in + i)));
        high = _mm512_add_pd(high, _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(in + i + 8)));
    }
    return sumLanesDouble(low, high);
}

__attribute__((target("avx512f"))) double rowSquaresAvx512(const float* in, std::size_t count, float mean)
{
    const __m256 mean8 = _mm256_set1_ps(mean);
    __m512d low = _mm512_setzero_pd();
    __m512d high = _mm512_setzero_pd();
    for (std::size_t i = 0; i + 16 <= count; i += 16) {
        const __m512d a = _mm512_maskz_cvtps_pd(0xFF, _mm256_sub_ps(_mm256_loadu_ps(in + i), mean8));
        const __m512d b = _mm512_maskz_cvtps_pd(0xFF, _mm256_sub_ps(_mm256_loadu_ps(in + i + 8), mean8));
        low = _mm512_add_pd(low, _mm512_mul_pd(a, a));
        high = _mm512_add_pd(high, _mm512_mul_pd(b, b));
    }
    return sumLanesDouble(low, high);
}

// out = (in - mean) · inverse · gamma + beta over the first `count` values
// (a whole number of sixteens): the plain loop's operations in its order,
// so the same results.
__attribute__((target("avx512f"))) void normaliseRowAvx512(const float* in, std::size_t count, float mean,
                                                           float inverse, const float* gamma, const float* beta,
                                                           float* out)
{
    const __m512 mean16 = _mm512_set1_ps(mean);
    const __m512 inverse16 = _mm512_set1_ps(inverse);
    for (std::size_t i = 0; i + 16 <= count; i += 16) {
        const __m512 centred = _mm512_sub_ps(_mm512_loadu_ps(in + i), mean16);
        const __m512 scaled = _mm512_mul_ps(_mm512_mul_ps(centred, inverse16), _mm512_loadu_ps(gamma + i));
        _mm512_storeu_ps(out + i, _mm512_add_ps(scaled, _mm512_loadu_ps(beta + i)));
    }
}
#endif

} // namespace

void layerNorm(const float* x, std::size_t rows, std::size_t depth, const LayerNormWeights& w, float epsilon, float* y)
{
    const float* gamma = w.gamma->data();
    const float* beta = w.beta->data();
#if defined(__x86_64__)
    const std::size_t vectorEnd = hasAvx512() ? depth / 16 * 16 : 0;
#else
    const std::size_t vectorEnd = 0;
#endif
    for (std::size_t r = 0; r < rows; ++r) {
        const float* in = x + r * depth;
        float* out = y + r * depth;
        double sum = 0.0;
#if defined(__x86_64__)
        if (vectorEnd > 0)
            sum = rowSumAvx512(in, vectorEnd);
#endif
        for (std::size_t i = vectorEnd; i < depth; ++i)
            sum += in[i];
        const float mean = static_cast<float>(sum / static_cast<double>(depth));
        double squares = 0.0;
#if defined(__x86_64__)
        if (vectorEnd > 0)
            squares = rowSquaresAvx512(in, vectorEnd, mean);
#endif
        for (std::size_t i = vectorEnd; i < depth; ++i) {
            const float centred = in[i] - mean;
            squares += static_cast<double>(centred) * centred;
        }
        const float inverse = 1.0f / std::sqrt(static_cast<float>(squares / static_cast<double>(depth)) + epsilon);
#if defined(__x86_64__)
        if (vectorEnd > 0)
            normaliseRowAvx512(in, vectorEnd, mean, inverse, gamma, beta, out);
#endif
        for (std::size_t i = vectorEnd; i < depth; ++i)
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

namespace {

#if defined(__x86_64__)
// x / (1 + e^-x) sixteen at a time, up to the last whole sixteen; returns how
// many it did. e^t is 2^n · e^r with n = t / ln 2 rounded and |r| ≤ ln 2 / 2,
// e^r a degree-7 polynomial (the classic single-precision one, within about
// one unit in the last place) and 2^n put in by scaling the exponent. t is
// first held within [-104, 89], past which e^t is 0 or infinite in single
// precision anyway, so infinities and NaNs come out as the plain formula
// gives them. (Masked forms: the unmasked ones trip a false warning about an
// undefined vector in this compiler's headers.)
__attribute__((target("avx512f,fma"))) std::size_t swishAvx512(float* x, std::size_t count)
{
    constexpr __mmask16 all = 0xFFFF;
    constexpr int nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const __m512 lowest = _mm512_set1_ps(-104.0f);
    const __m512 highest = _mm512_set1_ps(89.0f);
    const __m512 log2e = _mm512_set1_ps(1.44269504088896341f);
    const __m512 ln2High = _mm512_set1_ps(0.693359375f);
    const __m512 ln2Low = _mm512_set1_ps(-2.12194440e-4f);
    const __m512 one = _mm512_set1_ps(1.0f);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 v = _mm512_loadu_ps(x + i);
        // The bound first, the value second: a NaN value passes through.
        __m512 t = _mm512_maskz_max_ps(all, lowest, _mm512_sub_ps(_mm512_setzero_ps(), v));
        t = _mm512_maskz_min_ps(all, highest, t);
        const __m512 n = _mm512_maskz_roundscale_ps(all, _mm512_mul_ps(t, log2e), nearest);
        __m512 r = _mm512_fnmadd_ps(n, ln2High, t);
        r = _mm512_fnmadd_ps(n, ln2Low, r);
        __m512 p = _mm512_set1_ps(1.9875691500e-4f);
        p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.3981999507e-3f));
        p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(8.3334519073e-3f));
        p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(4.1665795894e-2f));
        p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.6666665459e-1f));
        p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(5.0000001201e-1f));
        p = _mm512_add_ps(_mm512_fmadd_ps(p, _mm512_mul_ps(r, r), r), one);
        const __m512 e = _mm512_maskz_scalef_ps(all, p, n);
        _mm512_storeu_ps(x + i, _mm512_div_ps(v, _mm512_add_ps(one, e)));
    }
    return i;
}
#endif

} // namespace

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
    case Activation::Swish: {
        std::size_t i = 0;
#if defined(__x86_64__)
        if (hasAvx512())
            i = swishAvx512(x, count);
#endif
        for (; i < count; ++i)
            x[i] = x[i] / (1.0f + std::exp(-x[i]));
        break;
    }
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

namespace {

std::size_t firstLargestPortable(const float* x, std::size_t count)
{
    std::size_t choice = count;
    float top = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        if (x[i] > top) {
            top = x[i];
            choice = i;
        }
    }
    return choice;
}

#if defined(__x86_64__)
// Two passes over values that stay in the cache: the largest, then where it
// first stands. A NaN never becomes the largest: the maximum instruction
// returns its second operand, the running maximum, when either is NaN. (The
// masked form: the unmasked one trips a false warning about an undefined
// vector in this compiler's headers.)
__attribute__((target("avx512f"))) std::size_t firstLargestAvx512(const float* x, std::size_t count)
{
    const std::size_t vectorEnd = count / 16 * 16;
    __m512 tops = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
    for (std::size_t i = 0; i < vectorEnd; i += 16)
        tops = _mm512_maskz_max_ps(0xFFFF, _mm512_loadu_ps(x + i), tops);
    float lanes[16];
    _mm512_storeu_ps(lanes, tops);
    float top = -std::numeric_limits<float>::infinity();
    for (const float lane : lanes)
        top = std::max(top, lane);
    for (std::size_t i = vectorEnd; i < count; ++i)
        top = x[i] > top ? x[i] : top;
    if (!(top > -std::numeric_limits<float>::infinity()))
        return count;
    const __m512 wanted = _mm512_set1_ps(top);
    for (std::size_t i = 0; i < vectorEnd; i += 16) {
        if (const __mmask16 equal = _mm512_cmp_ps_mask(_mm512_loadu_ps(x + i), wanted, _CMP_EQ_OQ))
            return i + static_cast<std::size_t>(__builtin_ctz(equal));
    }
    for (std::size_t i = vectorEnd; i < count; ++i)
        if (x[i] == top)
            return i;
    return count;
}
#endif

} // namespace

std::size_t firstLargest(const float* x, std::size_t count)
{
#if defined(__x86_64__)
    if (hasAvx512())
        return firstLargestAvx512(x, count);
#endif
    return firstLargestPortable(x, count);
}

void addPositionEncoding(float* row, std::size_t depth, std::size_t position, const Matrix* stored)
{
    if (stored) {
        std::vector<float> scratch(stored->aligned() ? 0 : depth);
        const float* encoding = stored->row(position, scratch.data());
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
    const auto wanted = static_cast<std::size_t>(std::max(1, threads));
    if (!g_pool || g_pool->size() != wanted) {
        g_pool.reset();
        g_pool = std::make_unique<WorkerPool>(wanted, WorkerPool::kDefaultSpin,
                                              WorkerPool::Placement::OneProcessorEach);
    }
}

std::size_t threadCount()
{
    return g_pool ? g_pool->size() : 1;
}

} // namespace qrv::mt::ops
