// SPDX-License-Identifier: MIT
#include "Attention.h"

#include "Float32Kernels.h"
#include "Ops.h"
#include "VectorSums.h"

#include <algorithm>

namespace qrv::mt::ops {

namespace {

// Sixteen running sums, so the loop runs in vector lanes instead of one
// chain of dependent additions.
float dot(const float* a, const float* b, std::size_t n)
{
    constexpr std::size_t kLanes = 16;
    float lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            lanes[lane] += a[i + lane] * b[i + lane];
    float sum = 0.0f;
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        sum += lanes[lane];
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

#if defined(__x86_64__)

// out[0, 16·V) = Σⱼ weights[j] · values[j · stride + (0, 16·V)]: V vectors
// summed side by side, key by key, so V chains of additions run at once
// while each lane is still summed in key order.
template <std::size_t V>
__attribute__((target("avx512f,avx2,fma"))) inline void
sumWeightedValues(const float* weights, const float* values, std::size_t count, std::size_t stride, float* out)
{
    __m512 sums[V];
#pragma GCC unroll 4
    for (std::size_t v = 0; v < V; ++v)
        sums[v] = _mm512_setzero_ps();
    for (std::size_t j = 0; j < count; ++j) {
        const __m512 weight = _mm512_set1_ps(weights[j]);
#pragma GCC unroll 4
        for (std::size_t v = 0; v < V; ++v)
            sums[v] = _mm512_fmadd_ps(weight, _mm512_loadu_ps(values + j * stride + 16 * v), sums[v]);
    }
#pragma GCC unroll 4
    for (std::size_t v = 0; v < V; ++v)
        _mm512_storeu_ps(out + 16 * v, sums[v]);
}

// attendHead with AVX-512, for a head depth that is a multiple of sixteen
// (64 in the converted models): a decoding step of one sentence spends a
// tenth of its time in attention when it is left to plain loops.
__attribute__((target("avx512f,avx2,fma"))) void attendHeadAvx512(const float* query, const float* keys,
                                                                  const float* values, std::size_t count,
                                                                  std::size_t stride, std::size_t headDepth,
                                                                  float scale, std::vector<float>& weights, float* out)
{
    for (std::size_t j = 0; j < count; ++j) {
        const float* key = keys + j * stride;
        __m512 sum = _mm512_setzero_ps();
        for (std::size_t i = 0; i < headDepth; i += 16)
            sum = _mm512_fmadd_ps(_mm512_loadu_ps(query + i), _mm512_loadu_ps(key + i), sum);
        weights[j] = scale * sumLanes(sum);
    }
    ops::softmax(weights.data(), count);
    for (std::size_t first = 0; first < headDepth; first += 64) {
        switch (std::min<std::size_t>(4, (headDepth - first) / 16)) {
        case 4:
            sumWeightedValues<4>(weights.data(), values + first, count, stride, out + first);
            break;
        case 3:
            sumWeightedValues<3>(weights.data(), values + first, count, stride, out + first);
            break;
        case 2:
            sumWeightedValues<2>(weights.data(), values + first, count, stride, out + first);
            break;
        default:
            sumWeightedValues<1>(weights.data(), values + first, count, stride, out + first);
            break;
        }
    }
}

#endif

} // namespace

void attendHead(const float* query, const float* keys, const float* values, std::size_t count, std::size_t stride,
                std::size_t offset, std::size_t headDepth, float scale, std::vector<float>& weights, float* context)
{
    weights.resize(count);
#if defined(__x86_64__)
    if (headDepth % 16 == 0 && float32::bestInstructionSet() == float32::InstructionSet::Avx512) {
        attendHeadAvx512(query + offset, keys + offset, values + offset, count, stride, headDepth, scale, weights,
                         context + offset);
        return;
    }
#endif
    for (std::size_t j = 0; j < count; ++j)
        weights[j] = scale * dot(query + offset, keys + j * stride + offset, headDepth);
    ops::softmax(weights.data(), count);
    float* out = context + offset;
    for (std::size_t i = 0; i < headDepth; ++i)
        out[i] = 0.0f;
    for (std::size_t j = 0; j < count; ++j) {
        const float w = weights[j];
        const float* v = values + j * stride + offset;
        for (std::size_t i = 0; i < headDepth; ++i)
            out[i] += w * v[i];
    }
}

} // namespace qrv::mt::ops
