// SPDX-License-Identifier: MIT
#include "Int8Kernels.h"

#include "RowBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// R rows of whole 64-byte vectors that all start `shift` bytes past a 64-byte
// boundary, as a matrix the model file places off one has them: each row is
// read in aligned vectors, one more than its length, from `w` (the boundary
// before the first row). `xs` holds x moved `shift` bytes on, as Vnni takes
// it (x + 128), with 0 over the bytes of the neighbouring rows; `ones` holds
// 1 over the row's own bytes and 0 over theirs, so neither sum counts them.
// A load that straddles two cache lines costs nearly as much as two, and
// every load of such a matrix would.
template <std::size_t R>
__attribute__((target("avx512f,avx512bw,avx512vnni"))) inline void
vnniShiftedBlock(const std::uint8_t* xs, const std::uint8_t* ones, const std::int8_t* w, std::size_t columns,
                 std::size_t vectors, std::int32_t* out)
{
    const std::int8_t* rowsW[R];
    Vnni::Sum sums[R];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < R; ++j) {
        rowsW[j] = w + j * columns;
        Vnni::clear(sums[j]);
    }
    for (std::size_t v = 0; v < vectors; ++v) {
        const __m512i xv = _mm512_loadu_si512(xs + v * Vnni::kBytes);
        const __m512i mask = _mm512_loadu_si512(ones + v * Vnni::kBytes);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < R; ++j) {
            _mm_prefetch(reinterpret_cast<const char*>(rowsW[j] + 2 * R * columns + v * Vnni::kBytes), _MM_HINT_T0);
            const __m512i wv = _mm512_load_si512(rowsW[j] + v * Vnni::kBytes);
            sums[j].products = _mm512_dpbusd_epi32(sums[j].products, xv, wv);
            sums[j].weights = _mm512_dpbusd_epi32(sums[j].weights, mask, wv);
        }
    }
#pragma GCC unroll 16
    for (std::size_t j = 0; j < R; ++j)
        out[j] = Vnni::total(sums[j]);
}

// The entry points of the two builds. Flattened, so that every step of the
// shared loop is compiled inline with the build's instructions. The aligned
// reads of a shifted matrix reach up to 63 bytes before its first row and
// after its last, always within the cache lines that hold its own bytes (so
// within mapped pages) and with weight 0; the address checks are left out
// for them.
__attribute__((target("avx512f,avx512bw,avx512vnni"), flatten, no_sanitize_address)) void
vnniDotRows(const std::int8_t* x, const std::int8_t* weights, std::size_t columns, std::size_t rows, std::int32_t* out)
{
    // Moving x costs a pass over it, repaid only over many rows (a decoding
    // step's whole slice, not the sixteen rows of a batch's block).
    const std::size_t shift = reinterpret_cast<std::uintptr_t>(weights) % Vnni::kBytes;
    if (shift == 0 || columns % Vnni::kBytes != 0 || rows < 4 * Vnni::kRows) {
        vectorDotRows<Vnni>(x, weights, columns, rows, out);
        return;
    }
    const std::size_t vectors = columns / Vnni::kBytes + 1;
    thread_local std::vector<std::uint8_t> moved;
    moved.assign(2 * vectors * Vnni::kBytes, 0);
    std::uint8_t* xs = moved.data();
    std::uint8_t* ones = moved.data() + vectors * Vnni::kBytes;
    for (std::size_t k = 0; k < columns; ++k) {
        xs[shift + k] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(x[k]) ^ 0x80u);
        ones[shift + k] = 1;
    }
    const std::int8_t* aligned = weights - shift;
    forEachRowBlock<Vnni::kRows>(rows, [&]<std::size_t R>(std::size_t r) {
        vnniShiftedBlock<R>(xs, ones, aligned + r * columns, columns, vectors, out + r);
    });
}

// The dot products of X rows of x with W weight rows: W · X running sums
// in registers, and each weight vector, loaded once, goes to all X rows and
// to the weights' own sum (the 128 · Σw that Vnni takes back off).
template <std::size_t W, std::size_t X>
__attribute__((target("avx512f,avx512bw,avx512vnni"))) inline void
vnniBatchBlock(const std::int8_t* x, const std::int8_t* w, std::size_t columns, std::int32_t* out,
               std::size_t outStride)
{
    const std::size_t vectorEnd = columns / Vnni::kBytes * Vnni::kBytes;
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
    __m512i products[X][W];
    __m512i weightSums[W];
#pragma GCC unroll 4
    for (std::size_t j = 0; j < W; ++j) {
        weightSums[j] = _mm512_setzero_si512();
#pragma GCC unroll 4
        for (std::size_t r = 0; r < X; ++r)
            products[r][j] = _mm512_setzero_si512();
    }
    for (std::size_t k = 0; k < vectorEnd; k += Vnni::kBytes) {
        __m512i xv[X];
#pragma GCC unroll 4
        for (std::size_t r = 0; r < X; ++r)
            xv[r] = _mm512_xor_si512(_mm512_loadu_si512(x + r * columns + k), flip);
#pragma GCC unroll 4
        for (std::size_t j = 0; j < W; ++j) {
            _mm_prefetch(reinterpret_cast<const char*>(w + (W + j) * columns + k), _MM_HINT_T0);
            const __m512i wv = _mm512_loadu_si512(w + j * columns + k);
            weightSums[j] = _mm512_dpbusd_epi32(weightSums[j], ones, wv);
#pragma GCC unroll 4
            for (std::size_t r = 0; r < X; ++r)
                products[r][j] = _mm512_dpbusd_epi32(products[r][j], xv[r], wv);
        }
    }
    const std::size_t tail = columns - vectorEnd;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < W; ++j) {
        const __m512i taken = _mm512_maskz_slli_epi32(0xFFFF, weightSums[j], 7);
#pragma GCC unroll 4
        for (std::size_t r = 0; r < X; ++r)
            out[r * outStride + j] = vnniSum(_mm512_sub_epi32(products[r][j], taken))
                                     + portableDot(x + r * columns + vectorEnd, w + j * columns + vectorEnd, tail);
    }
}

// Four weight rows at a time, every row of x passing over them (four at a
// time) while they are in the cache.
__attribute__((target("avx512f,avx512bw,avx512vnni"), flatten)) void
vnniDotRowBatch(const std::int8_t* x, std::size_t xRows, const std::int8_t* weights, std::size_t columns,
                std::size_t rows, std::int32_t* out, std::size_t outStride)
{
    forEachRowBlock<4>(rows, [&]<std::size_t W>(std::size_t j) {
        forEachRowBlock<4>(xRows, [&]<std::size_t X>(std::size_t i) {
            vnniBatchBlock<W, X>(x + i * columns, weights + j * columns, columns, out + i * outStride + j, outStride);
        });
    });
}

// quantiseRow's two passes sixteen at a time, up to the last whole sixteen;
// each returns how many values it did. The largest magnitude passes NaNs
// over as std::max does: the maximum instruction returns its second
// operand, the running maximum, when either is NaN. The rounding is the
// one of the four-at-a-time loop below. (Masked forms: the unmasked ones
// trip a false warning about an undefined vector in this compiler's headers.)
constexpr __mmask16 kAllLanes = 0xFFFF;

__attribute__((target("avx512f"))) std::size_t largestMagnitudeAvx512(const float* x, std::size_t count, float& maximum)
{
    const __m512i magnitude = _mm512_set1_epi32(0x7FFFFFFF);
    __m512 largest = _mm512_set1_ps(maximum);
    std::size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m512 v = _mm512_castsi512_ps(_mm512_and_si512(_mm512_loadu_si512(x + k), magnitude));
        largest = _mm512_maskz_max_ps(kAllLanes, v, largest);
    }
    float lanes[16];
    _mm512_storeu_ps(lanes, largest);
    for (const float lane : lanes)
        maximum = std::max(maximum, lane);
    return k;
}

__attribute__((target("avx512f"))) std::size_t quantiseAvx512(const float* x, std::size_t count, float scale,
                                                              std::int8_t* q)
{
    const __m512 scale16 = _mm512_set1_ps(scale);
    const __m512 lowest = _mm512_set1_ps(-127.0f);
    const __m512 highest = _mm512_set1_ps(127.0f);
    std::size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        __m512 v = _mm512_maskz_mul_ps(kAllLanes, _mm512_loadu_ps(x + k), scale16);
        v = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, v, _CMP_ORD_Q), v);
        v = _mm512_maskz_min_ps(kAllLanes, _mm512_maskz_max_ps(kAllLanes, v, lowest), highest);
        const __m128i bytes = _mm512_maskz_cvtsepi32_epi8(kAllLanes, _mm512_maskz_cvtps_epi32(kAllLanes, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + k), bytes);
    }
    return k;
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
#ifdef QRV_X86_KERNELS
    static const bool avx512 = __builtin_cpu_supports("avx512f");
#endif
    float maximum = 0.0f;
    std::size_t k = 0;
#ifdef QRV_X86_KERNELS
    if (avx512)
        k = largestMagnitudeAvx512(x, count, maximum);
#endif
    for (; k < count; ++k)
        maximum = std::max(maximum, std::fabs(x[k]));
    const float scale = maximum > 0.0f && std::isfinite(maximum) ? 127.0f / maximum : 1.0f;
    k = 0;
#ifdef QRV_X86_KERNELS
    if (avx512)
        k = quantiseAvx512(x, count, scale, q);
    // Four at a time with the same result: NaN to 0, clamped to ±127, then
    // rounded to the nearest integer, ties to even, as nearbyint rounds in
    // the default rounding mode (which the helper never changes).
    const __m128 scale4 = _mm_set1_ps(scale);
    const __m128 lowest = _mm_set1_ps(-127.0f);
    const __m128 highest = _mm_set1_ps(127.0f);
    for (; k + 4 <= count; k += 4) {
        __m128 v = _mm_mul_ps(_mm_loadu_ps(x + k), scale4);
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
        v = _mm_min_ps(_mm_max_ps(v, lowest), highest);
        const __m128i words = _mm_cvtps_epi32(v);
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(words, words), _mm_setzero_si128());
        const int four = _mm_cvtsi128_si32(bytes);
        std::memcpy(q + k, &four, 4);
    }
#endif
    for (; k < count; ++k) {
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

void dotRows(InstructionSet set, const std::int8_t* x, std::size_t xRows, const std::int8_t* weights,
             std::size_t columns, std::size_t rows, std::int32_t* out, std::size_t outStride)
{
#ifdef QRV_X86_KERNELS
    if (set == InstructionSet::Avx512Vnni) {
        vnniDotRowBatch(x, xRows, weights, columns, rows, out, outStride);
        return;
    }
#endif
    for (std::size_t i = 0; i < xRows; ++i)
        dotRows(set, x + i * columns, weights, columns, rows, out + i * outStride);
}

} // namespace qrv::mt::int8
