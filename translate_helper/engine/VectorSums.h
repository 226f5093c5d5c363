// SPDX-License-Identifier: MIT
#pragma once

// The sum of a vector register's lanes, always added in the same order
// (halves pairwise, down to one), so every kernel that ends in one gives the
// same float for the same lanes.
#if defined(__x86_64__)

#include <immintrin.h>

namespace qrv::mt {

// Lanes 0-7 in `low`, 8-15 in `high`.
__attribute__((target("avx2,fma"))) inline float sumLanes(__m256 low, __m256 high)
{
    const __m256 eight = _mm256_add_ps(low, high);
    const __m128 four = _mm_add_ps(_mm256_castps256_ps128(eight), _mm256_extractf128_ps(eight, 1));
    const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
    return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
}

__attribute__((target("avx512f,avx2,fma"))) inline float sumLanes(__m512 lanes)
{
    // Masked extractions: the unmasked forms (the cast to the low half
    // included) trip a false warning about an undefined vector in this
    // compiler's headers.
    const __m256 low = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(lanes), 0));
    const __m256 high = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(lanes), 1));
    return sumLanes(low, high);
}

} // namespace qrv::mt

#endif
