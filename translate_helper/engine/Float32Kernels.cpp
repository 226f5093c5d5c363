// SPDX-License-Identifier: MIT
#include "Float32Kernels.h"

#include "RowBlocks.h"
#include "VectorSums.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
#include <immintrin.h>
#define QRV_X86_KERNELS 1
#endif

namespace qrv::mt::float32 {

namespace {

// Columns summed in parallel running sums, one per vector lane of the widest build.
constexpr std::size_t kLanes = 16;

// The sixteen running sums combined pairwise: lanes i and i + 8, then i and
// i + 4, then i and i + 2, then the last two. The vector builds combine
// their halves in exactly this order.
float combine(const float* sums)
{
    float eight[8];
    for (std::size_t i = 0; i < 8; ++i)
        eight[i] = sums[i] + sums[i + 8];
    float four[4];
    for (std::size_t i = 0; i < 4; ++i)
        four[i] = eight[i] + eight[i + 4];
    const float two[2] = {four[0] + four[2], four[1] + four[3]};
    return two[0] + two[1];
}

// Weight k of a row that may lie off a float boundary.
inline float weightAt(const float* w, std::size_t k)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(w) + k * sizeof v, sizeof v);
    return v;
}

// The columns past the last whole sixteen, added one by one.
float addTail(float sum, const float* x, const float* w, std::size_t from, std::size_t columns)
{
    for (std::size_t k = from; k < columns; ++k)
        sum = std::fma(x[k], weightAt(w, k), sum);
    return sum;
}

void portableRows(const float* x, std::size_t xRows, const float* weights, std::size_t columns, std::size_t weightRows,
                  float* y, std::size_t yStride)
{
    const std::size_t vectorEnd = columns / kLanes * kLanes;
    for (std::size_t j = 0; j < weightRows; ++j) {
        const float* w = weights + j * columns;
        for (std::size_t r = 0; r < xRows; ++r) {
            const float* in = x + r * columns;
            float sums[kLanes] = {};
            for (std::size_t k = 0; k < vectorEnd; k += kLanes)
                for (std::size_t lane = 0; lane < kLanes; ++lane)
                    sums[lane] = std::fma(in[k + lane], weightAt(w, k + lane), sums[lane]);
            y[r * yStride + j] = addTail(combine(sums), in, w, vectorEnd, columns);
        }
    }
}

#ifdef QRV_X86_KERNELS

// One block of W weight rows by X input rows: W · X running sums held in
// registers, each weight vector loaded once for all X input rows. While a
// block is read, the block after it is asked for (a prefetch never faults,
// so asking past the last row is harmless): the processor's own prefetching
// follows only a few streams, and one input row (a decoding step of one
// sentence) leaves the product waiting on memory alone. With one input row
// a block has more weight rows, for more loads in flight.
struct Avx512 {
    static constexpr std::size_t kWeightRows = 4;
    static constexpr std::size_t kInputRows = 4;
    static constexpr std::size_t kSingleRowWeightRows = 8;

    template <std::size_t W, std::size_t X>
    __attribute__((target("avx512f,avx2,fma"))) static void block(const float* x, const float* w, std::size_t columns,
                                                                  float* y, std::size_t yStride)
    {
        const std::size_t vectorEnd = columns / kLanes * kLanes;
        __m512 sums[X][W];
#pragma GCC unroll 8
        for (std::size_t r = 0; r < X; ++r)
#pragma GCC unroll 8
            for (std::size_t j = 0; j < W; ++j)
                sums[r][j] = _mm512_setzero_ps();
        for (std::size_t k = 0; k < vectorEnd; k += kLanes) {
            __m512 wv[W];
#pragma GCC unroll 8
            for (std::size_t j = 0; j < W; ++j) {
                _mm_prefetch(reinterpret_cast<const char*>(w + (W + j) * columns + k), _MM_HINT_T0);
                wv[j] = _mm512_loadu_ps(w + j * columns + k);
            }
#pragma GCC unroll 8
            for (std::size_t r = 0; r < X; ++r) {
                const __m512 xv = _mm512_loadu_ps(x + r * columns + k);
#pragma GCC unroll 8
                for (std::size_t j = 0; j < W; ++j)
                    sums[r][j] = _mm512_fmadd_ps(xv, wv[j], sums[r][j]);
            }
        }
#pragma GCC unroll 8
        for (std::size_t r = 0; r < X; ++r)
#pragma GCC unroll 8
            for (std::size_t j = 0; j < W; ++j)
                y[r * yStride + j] = addTail(sumLanes(sums[r][j]), x + r * columns, w + j * columns, vectorEnd,
                                             columns);
    }
};

struct Avx2 {
    static constexpr std::size_t kWeightRows = 2;
    static constexpr std::size_t kInputRows = 2;
    static constexpr std::size_t kSingleRowWeightRows = 4;

    template <std::size_t W, std::size_t X>
    __attribute__((target("avx2,fma"))) static void block(const float* x, const float* w, std::size_t columns, float* y,
                                                          std::size_t yStride)
    {
        const std::size_t vectorEnd = columns / kLanes * kLanes;
        __m256 low[X][W];
        __m256 high[X][W];
#pragma GCC unroll 4
        for (std::size_t r = 0; r < X; ++r)
#pragma GCC unroll 4
            for (std::size_t j = 0; j < W; ++j) {
                low[r][j] = _mm256_setzero_ps();
                high[r][j] = _mm256_setzero_ps();
            }
        for (std::size_t k = 0; k < vectorEnd; k += kLanes) {
#pragma GCC unroll 4
            for (std::size_t j = 0; j < W; ++j)
                _mm_prefetch(reinterpret_cast<const char*>(w + (W + j) * columns + k), _MM_HINT_T0);
#pragma GCC unroll 4
            for (std::size_t r = 0; r < X; ++r) {
                const __m256 xLow = _mm256_loadu_ps(x + r * columns + k);
                const __m256 xHigh = _mm256_loadu_ps(x + r * columns + k + 8);
#pragma GCC unroll 4
                for (std::size_t j = 0; j < W; ++j) {
                    low[r][j] = _mm256_fmadd_ps(xLow, _mm256_loadu_ps(w + j * columns + k), low[r][j]);
                    high[r][j] = _mm256_fmadd_ps(xHigh, _mm256_loadu_ps(w + j * columns + k + 8), high[r][j]);
                }
            }
        }
#pragma GCC unroll 4
        for (std::size_t r = 0; r < X; ++r)
#pragma GCC unroll 4
            for (std::size_t j = 0; j < W; ++j)
                y[r * yStride + j] = addTail(sumLanes(low[r][j], high[r][j]), x + r * columns, w + j * columns,
                                             vectorEnd, columns);
    }
};

// Walks the weights in groups of Kernel::kWeightRows rows (of
// Kernel::kSingleRowWeightRows for one input row); every input row passes
// over a group while it is in the cache.
template <typename Kernel, std::size_t W>
void inputRows(const float* x, std::size_t xRows, const float* w, std::size_t columns, float* y, std::size_t yStride)
{
    forEachRowBlock<Kernel::kInputRows>(xRows, [&]<std::size_t X>(std::size_t r) {
        Kernel::template block<W, X>(x + r * columns, w, columns, y + r * yStride, yStride);
    });
}

template <typename Kernel>
void vectorRows(const float* x, std::size_t xRows, const float* weights, std::size_t columns, std::size_t weightRows,
                float* y, std::size_t yStride)
{
    if (xRows == 1) {
        forEachRowBlock<Kernel::kSingleRowWeightRows>(weightRows, [&]<std::size_t W>(std::size_t j) {
            Kernel::template block<W, 1>(x, weights + j * columns, columns, y + j, yStride);
        });
        return;
    }
    forEachRowBlock<Kernel::kWeightRows>(weightRows, [&]<std::size_t W>(std::size_t j) {
        inputRows<Kernel, W>(x, xRows, weights + j * columns, columns, y + j, yStride);
    });
}

#endif

} // namespace

bool isSupported(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Portable:
        return true;
#ifdef QRV_X86_KERNELS
    case InstructionSet::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case InstructionSet::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    default:
        return false;
#endif
    }
    return false;
}

InstructionSet bestInstructionSet()
{
    static const InstructionSet best = [] {
        for (const InstructionSet set : {InstructionSet::Avx512, InstructionSet::Avx2})
            if (isSupported(set))
                return set;
        return InstructionSet::Portable;
    }();
    return best;
}

const char* name(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Portable:
        return "portable";
    case InstructionSet::Avx2:
        return "AVX2";
    case InstructionSet::Avx512:
        return "AVX-512";
    }
    return "?";
}

void multiplyRows(InstructionSet set, const float* x, std::size_t xRows, const float* weights, std::size_t columns,
                  std::size_t weightRows, float* y, std::size_t yStride)
{
    switch (set) {
#ifdef QRV_X86_KERNELS
    case InstructionSet::Avx512:
        vectorRows<Avx512>(x, xRows, weights, columns, weightRows, y, yStride);
        return;
    case InstructionSet::Avx2:
        vectorRows<Avx2>(x, xRows, weights, columns, weightRows, y, yStride);
        return;
#endif
    default:
        portableRows(x, xRows, weights, columns, weightRows, y, yStride);
        return;
    }
}

} // namespace qrv::mt::float32
