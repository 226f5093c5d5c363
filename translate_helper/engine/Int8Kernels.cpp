// SPDX-License-Identifier: MIT
#include "Int8Kernels.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#define QRV_X86_KERNELS 1
#endif

namespace qrv::mt::int8 {

namespace {

std::int32_t portableDot(const std::int8_t* x, const std::int8_t* w, std::size_t count)
{
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < count; ++k)
        sum += static_cast<std::int32_t>(x[k]) * static_cast<std::int32_t>(w[k]);
    return sum;
}

void portableDotRows(const std::int8_t* x, const std::int8_t* weights, std::size_t columns, std::size_t rows,
                     std::int32_t* out)
{
    for (std::size_t r = 0; r < rows; ++r)
        out[r] = portableDot(x, weights + r * columns, columns);
}

#ifdef QRV_X86_KERNELS

// Both builds multiply |w| (unsigned) by x carrying w's sign, which is what
// the unsigned-by-signed instructions take; |x| ≤ 127 keeps it exact.

__attribute__((target("avx2"))) inline std::int32_t avx2Sum(__m256i v)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

__attribute__((target("avx512f,avx512bw,avx512vnni"))) inline std::int32_t vnniSum(__m512i v)
{
    // Masked extractions: the unmasked forms trip a false warning about an
    // undefined vector in this compiler's headers.
    const __m256i low = _mm512_maskz_extracti64x4_epi64(0xFF, v, 0);
    const __m256i high = _mm512_maskz_extracti64x4_epi64(0xFF, v, 1);
    return avx2Sum(_mm256_add_epi32(low, high));
}

__attribute__((target("avx512f,avx512bw,avx512vnni"))) inline __m512i vnniStep(__m512i sum, __m512i x, __m512i w)
{
    const __mmask64 negative = _mm512_movepi8_mask(w);
    const __m512i signedX = _mm512_mask_sub_epi8(x, negative, _mm512_setzero_si512(), x);
    return _mm512_dpbusd_epi32(sum, _mm512_abs_epi8(w), signedX);
}

__attribute__((target("avx512f,avx512bw,avx512vnni"))) void vnniDotRows(const std::int8_t* x,
                                                                          const std::int8_t* weights,
                                                                          std::size_t columns, std::size_t rows,
                                                                          std::int32_t* out)
{
    const std::size_t vectorEnd = columns / 64 * 64;
    std::size_t r = 0;
    // Four rows at a time share each load of x.
    for (; r + 4 <= rows; r += 4) {
        const std::int8_t* w0 = weights + r * columns;
        const std::int8_t* w1 = w0 + columns;
        const std::int8_t* w2 = w1 + columns;
        const std::int8_t* w3 = w2 + columns;
        __m512i s0 = _mm512_setzero_si512();
        __m512i s1 = _mm512_setzero_si512();
        __m512i s2 = _mm512_setzero_si512();
        __m512i s3 = _mm512_setzero_si512();
        for (std::size_t k = 0; k < vectorEnd; k += 64) {
            const __m512i xv = _mm512_loadu_si512(x + k);
            s0 = vnniStep(s0, xv, _mm512_loadu_si512(w0 + k));
            s1 = vnniStep(s1, xv, _mm512_loadu_si512(w1 + k));
            s2 = vnniStep(s2, xv, _mm512_loadu_si512(w2 + k));
            s3 = vnniStep(s3, xv, _mm512_loadu_si512(w3 + k));
        }
        const std::size_t tail = columns - vectorEnd;
        out[r] = vnniSum(s0) + portableDot(x + vectorEnd, w0 + vectorEnd, tail);
        out[r + 1] = vnniSum(s1) + portableDot(x + vectorEnd, w1 + vectorEnd, tail);
        out[r + 2] = vnniSum(s2) + portableDot(x + vectorEnd, w2 + vectorEnd, tail);
        out[r + 3] = vnniSum(s3) + portableDot(x + vectorEnd, w3 + vectorEnd, tail);
    }
    for (; r < rows; ++r) {
        const std::int8_t* w = weights + r * columns;
        __m512i s = _mm512_setzero_si512();
        for (std::size_t k = 0; k < vectorEnd; k += 64)
            s = vnniStep(s, _mm512_loadu_si512(x + k), _mm512_loadu_si512(w + k));
        out[r] = vnniSum(s) + portableDot(x + vectorEnd, w + vectorEnd, columns - vectorEnd);
    }
}

__attribute__((target("avx2"))) inline __m256i avx2Step(__m256i sum, __m256i x, __m256i w)
{
    // Pairs of products stay within 16 bits: 2 · 128 · 127 < 32768.
    const __m256i pairs = _mm256_maddubs_epi16(_mm256_abs_epi8(w), _mm256_sign_epi8(x, w));
    return _mm256_add_epi32(sum, _mm256_madd_epi16(pairs, _mm256_set1_epi16(1)));
}

__attribute__((target("avx2"))) void avx2DotRows(const std::int8_t* x, const std::int8_t* weights,
                                                 std::size_t columns, std::size_t rows, std::int32_t* out)
{
    const std::size_t vectorEnd = columns / 32 * 32;
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        const std::int8_t* w0 = weights + r * columns;
        const std::int8_t* w1 = w0 + columns;
        const std::int8_t* w2 = w1 + columns;
        const std::int8_t* w3 = w2 + columns;
        __m256i s0 = _mm256_setzero_si256();
        __m256i s1 = _mm256_setzero_si256();
        __m256i s2 = _mm256_setzero_si256();
        __m256i s3 = _mm256_setzero_si256();
        for (std::size_t k = 0; k < vectorEnd; k += 32) {
            const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k));
            s0 = avx2Step(s0, xv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w0 + k)));
            s1 = avx2Step(s1, xv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w1 + k)));
            s2 = avx2Step(s2, xv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w2 + k)));
            s3 = avx2Step(s3, xv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w3 + k)));
        }
        const std::size_t tail = columns - vectorEnd;
        out[r] = avx2Sum(s0) + portableDot(x + vectorEnd, w0 + vectorEnd, tail);
        out[r + 1] = avx2Sum(s1) + portableDot(x + vectorEnd, w1 + vectorEnd, tail);
        out[r + 2] = avx2Sum(s2) + portableDot(x + vectorEnd, w2 + vectorEnd, tail);
        out[r + 3] = avx2Sum(s3) + portableDot(x + vectorEnd, w3 + vectorEnd, tail);
    }
    for (; r < rows; ++r) {
        const std::int8_t* w = weights + r * columns;
        __m256i s = _mm256_setzero_si256();
        for (std::size_t k = 0; k < vectorEnd; k += 32)
            s = avx2Step(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k)));
        out[r] = avx2Sum(s) + portableDot(x + vectorEnd, w + vectorEnd, columns - vectorEnd);
    }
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
        return __builtin_cpu_supports("avx2");
    case InstructionSet::Avx512Vnni:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               && __builtin_cpu_supports("avx512vnni");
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
        for (const InstructionSet set : {InstructionSet::Avx512Vnni, InstructionSet::Avx2})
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
    case InstructionSet::Avx512Vnni:
        return "AVX-512 VNNI";
    }
    return "?";
}

float quantiseRow(const float* x, std::size_t count, std::int8_t* q)
{
    float maximum = 0.0f;
    for (std::size_t k = 0; k < count; ++k)
        maximum = std::max(maximum, std::fabs(x[k]));
    const float scale = maximum > 0.0f && std::isfinite(maximum) ? 127.0f / maximum : 1.0f;
    for (std::size_t k = 0; k < count; ++k) {
        const float v = std::nearbyint(x[k] * scale);
        q[k] = v > 127.0f ? 127 : (v < -127.0f ? -127 : (v == v ? static_cast<std::int8_t>(v) : 0));
    }
    return scale;
}

void dotRows(InstructionSet set, const std::int8_t* x, const std::int8_t* weights, std::size_t columns,
             std::size_t rows, std::int32_t* out)
{
    switch (set) {
#ifdef QRV_X86_KERNELS
    case InstructionSet::Avx512Vnni:
        vnniDotRows(x, weights, columns, rows, out);
        return;
    case InstructionSet::Avx2:
        avx2DotRows(x, weights, columns, rows, out);
        return;
#endif
    default:
        portableDotRows(x, weights, columns, rows, out);
        return;
    }
}

} // namespace qrv::mt::int8
