// SPDX-License-Identifier: MIT
#include "Int8Kernels.h"

#include "RowBlocks.h"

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

// One build's steps over 32-bit running sums, kBytes columns of x and w at
// a time: `prepare` turns kBytes of x into the form `step` takes, `step`
// adds the products with the next kBytes weights from `w`. Vectors go by
// reference: the shared loops below are compiled without the build's
// instructions, where passing a vector by value would change how it is
// passed; the entry points inline all of it.
//
// VNNI multiplies unsigned by signed bytes, so x is taken as x + 128 (its
// sign bit flipped) and the weights' own sum, counted alongside with a
// vector of ones, takes the 128 · Σw back off: two dot-product instructions
// per vector and nothing else, where handing w's sign to x would cost three
// more.
struct Vnni {
    using Input = __m512i;
    struct Sum {
        __m512i products; // Σ (x + 128) · w, four bytes per lane
        __m512i weights;  // Σ w, four bytes per lane
    };
    static constexpr std::size_t kBytes = 64;
    // Sixteen rows a block: their 32 running sums fill the registers, and
    // the more rows a block reads at once, the more of memory's latency
    // they cover.
    static constexpr std::size_t kRows = 16;

    __attribute__((target("avx512f,avx512bw,avx512vnni"))) static void clear(Sum& sum)
    {
        sum.products = _mm512_setzero_si512();
        sum.weights = _mm512_setzero_si512();
    }
    __attribute__((target("avx512f,avx512bw,avx512vnni"))) static void prepare(Input& x, const std::int8_t* p)
    {
        x = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_set1_epi8(static_cast<char>(0x80)));
    }
    __attribute__((target("avx512f,avx512bw,avx512vnni"))) static void step(Sum& sum, const Input& x,
                                                                            const std::int8_t* w)
    {
        const __m512i wv = _mm512_loadu_si512(w);
        sum.products = _mm512_dpbusd_epi32(sum.products, x, wv);
        sum.weights = _mm512_dpbusd_epi32(sum.weights, _mm512_set1_epi8(1), wv);
    }
    __attribute__((target("avx512f,avx512bw,avx512vnni"))) static std::int32_t total(const Sum& sum)
    {
        // A step adds four products of at most 255 · 128 to a lane, so the
        // lanes stay inside 32 bits for rows of over a million columns.
        // (The masked shift: the unmasked one trips the same false warning as
        // the extractions in vnniSum.)
        return vnniSum(_mm512_sub_epi32(sum.products, _mm512_maskz_slli_epi32(0xFFFF, sum.weights, 7)));
    }
};

struct Avx2 {
    using Input = __m256i;
    using Sum = __m256i;
    static constexpr std::size_t kBytes = 32;
    static constexpr std::size_t kRows = 4; // sixteen registers in this build

    __attribute__((target("avx2"))) static void clear(Sum& sum) { sum = _mm256_setzero_si256(); }
    __attribute__((target("avx2"))) static void prepare(Input& x, const std::int8_t* p)
    {
        x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    // Multiplies |w| (unsigned) by x carrying w's sign, which is what the
    // unsigned-by-signed instruction takes; |x| ≤ 127 keeps it exact.
    __attribute__((target("avx2"))) static void step(Sum& sum, const Input& x, const std::int8_t* w)
    {
        const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
        // Pairs of products stay within 16 bits: 2 · 128 · 127 < 32768.
        const __m256i pairs = _mm256_maddubs_epi16(_mm256_abs_epi8(wv), _mm256_sign_epi8(x, wv));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(pairs, _mm256_set1_epi16(1)));
    }
    __attribute__((target("avx2"))) static std::int32_t total(const Sum& sum) { return avx2Sum(sum); }
};

// The dot products of x with R weight rows from `w`: each load of x serves
// all R rows; the columns past the last whole vector are added one by one.
template <typename Kernel, std::size_t R>
inline void dotBlock(const std::int8_t* x, const std::int8_t* w, std::size_t columns, std::int32_t* out)
{
    const std::size_t vectorEnd = columns / Kernel::kBytes * Kernel::kBytes;
    const std::int8_t* rowsW[R];
    typename Kernel::Sum sums[R];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < R; ++j) {
        rowsW[j] = w + j * columns;
        Kernel::clear(sums[j]);
    }
    for (std::size_t k = 0; k < vectorEnd; k += Kernel::kBytes) {
        typename Kernel::Input xv;
        Kernel::prepare(xv, x + k);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < R; ++j) {
            // Two blocks ahead, while this one is read (a prefetch never
            // faults, so asking past the last row is harmless): the
            // processor's own prefetching follows only a few streams, and
            // a block of 8-bit rows is read too quickly for the next one to
            // arrive in time.
            _mm_prefetch(reinterpret_cast<const char*>(rowsW[j] + 2 * R * columns + k), _MM_HINT_T0);
            Kernel::step(sums[j], xv, rowsW[j] + k);
        }
    }
    const std::size_t tail = columns - vectorEnd;
#pragma GCC unroll 16
    for (std::size_t j = 0; j < R; ++j)
        out[j] = Kernel::total(sums[j]) + portableDot(x + vectorEnd, rowsW[j] + vectorEnd, tail);
}

// Kernel::kRows rows at a time share each load of x, the rest go one by one.
template <typename Kernel>
inline void vectorDotRows(const std::int8_t* x, const std::int8_t* weights, std::size_t columns, std::size_t rows,
                          std::int32_t* out)
{
    forEachRowBlock<Kernel::kRows>(rows, [&]<std::size_t R>(std::size_t r) {
        dotBlock<Kernel, R>(x, weights + r * columns, columns, out + r);
    });
}

// The entry points of the two builds. Flattened, so that every step of the
// shared loop is compiled inline with the build's instructions.
__attribute__((target("avx512f,avx512bw,avx512vnni"), flatten)) void
vnniDotRows(const std::int8_t* x, const std::int8_t* weights, std::size_t columns, std::size_t rows, std::int32_t* out)
{
    vectorDotRows<Vnni>(x, weights, columns, rows, out);
}

__attribute__((target("avx2"), flatten)) void avx2DotRows(const std::int8_t* x, const std::int8_t* weights,
                                                          std::size_t columns, std::size_t rows, std::int32_t* out)
{
    vectorDotRows<Avx2>(x, weights, columns, rows, out);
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
