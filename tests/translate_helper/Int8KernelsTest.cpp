// SPDX-License-Identifier: MIT
// The 8-bit kernels: every build this processor runs gives exactly the
// integer dot products of the plain one, for one row of x or several, with
// row counts and lengths that reach every tail of the vector loops, and the
// row quantisation keeps values within their 8-bit step.
#include "translate_helper/engine/Int8Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using Int8Set = qrv::mt::int8::InstructionSet;

namespace {

// Weights take every 8-bit value; inputs stay within ±127, as quantised rows do.
std::vector<std::int8_t> randomWeights(std::size_t count, std::mt19937& random)
{
    std::uniform_int_distribution<int> weight(-128, 127);
    std::vector<std::int8_t> values(count);
    for (auto& v : values)
        v = static_cast<std::int8_t>(weight(random));
    return values;
}

std::vector<std::int8_t> randomInputs(std::size_t count, std::mt19937& random)
{
    std::uniform_int_distribution<int> input(-127, 127);
    std::vector<std::int8_t> values(count);
    for (auto& v : values)
        v = static_cast<std::int8_t>(input(random));
    return values;
}

std::int32_t plainDot(const std::int8_t* x, const std::int8_t* w, std::size_t columns)
{
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < columns; ++k)
        sum += x[k] * w[k];
    return sum;
}

TEST(Int8Kernels, EveryInstructionSetGivesThePortableDotProducts)
{
    std::mt19937 random(11);
    for (const std::size_t columns : {1u, 31u, 32u, 63u, 64u, 65u, 512u, 2048u, 2051u}) {
        for (const std::size_t rows : {1u, 3u, 4u, 5u, 16u, 17u, 35u}) {
            std::vector<std::int8_t> x = randomInputs(columns, random);
            std::vector<std::int8_t> w = randomWeights(rows * columns, random);
            // The extremes, where a 16-bit intermediate sum would overflow.
            w[0] = -128;
            x[0] = -127;
            std::vector<std::int32_t> expected(rows);
            for (std::size_t r = 0; r < rows; ++r)
                expected[r] = plainDot(x.data(), w.data() + r * columns, columns);
            for (const Int8Set set : {Int8Set::Portable, Int8Set::Avx2, Int8Set::Avx512Vnni}) {
                if (!qrv::mt::int8::isSupported(set))
                    continue;
                std::vector<std::int32_t> out(rows, -1);
                qrv::mt::int8::dotRows(set, x.data(), w.data(), columns, rows, out.data());
                EXPECT_EQ(out, expected) << qrv::mt::int8::name(set) << ", " << rows << " rows of " << columns;
            }
        }
    }
    // The largest magnitudes in every position at once.
    const std::vector<std::int8_t> x(2048, -127);
    const std::vector<std::int8_t> w(17 * 2048, -128);
    for (const Int8Set set : {Int8Set::Portable, Int8Set::Avx2, Int8Set::Avx512Vnni}) {
        if (!qrv::mt::int8::isSupported(set))
            continue;
        std::vector<std::int32_t> out(17);
        qrv::mt::int8::dotRows(set, x.data(), w.data(), 2048, 17, out.data());
        EXPECT_EQ(out, std::vector<std::int32_t>(17, 2048 * 127 * 128)) << qrv::mt::int8::name(set);
    }
}

// A model file packs its variables without padding, so an 8-bit matrix read
// in place may start anywhere within a cache line; many rows of such a
// matrix are read in aligned vectors with x moved to match.
TEST(Int8Kernels, WeightsOffAVectorBoundaryGiveTheSameDotProducts)
{
    std::mt19937 random(17);
    for (const std::size_t columns : {64u, 512u, 100u}) {
        for (const std::size_t rows : {63u, 64u, 75u, 130u}) {
            std::vector<std::int8_t> x = randomInputs(columns, random);
            x[columns - 1] = -127;
            std::vector<std::int8_t> matrix = randomWeights(rows * columns, random);
            matrix[0] = -128;
            matrix[rows * columns - 1] = -128;
            std::vector<std::int32_t> expected(rows);
            qrv::mt::int8::dotRows(Int8Set::Portable, x.data(), matrix.data(), columns, rows, expected.data());
            // The bytes around the matrix hold values the products must not take in.
            std::vector<std::int8_t> buffer(rows * columns + 256, 99);
            const std::size_t toBoundary = (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64;
            for (const std::size_t shift : {0u, 1u, 17u, 63u}) {
                std::int8_t* w = buffer.data() + toBoundary + 64 + shift;
                std::copy(matrix.begin(), matrix.end(), w);
                for (const Int8Set set : {Int8Set::Portable, Int8Set::Avx2, Int8Set::Avx512Vnni}) {
                    if (!qrv::mt::int8::isSupported(set))
                        continue;
                    std::vector<std::int32_t> out(rows, -1);
                    qrv::mt::int8::dotRows(set, x.data(), w, columns, rows, out.data());
                    EXPECT_EQ(out, expected) << qrv::mt::int8::name(set) << ", " << rows << " rows of " << columns
                                             << " starting " << shift << " bytes past a 64-byte boundary";
                }
                std::fill(buffer.begin(), buffer.end(), 99);
            }
        }
    }
}

// Several rows of x at once (an encoder's sentence, a batch's decoding
// step): each output row holds that row's dot products, in its own place of
// a wider output, for row counts that reach every tail of the blocks.
TEST(Int8Kernels, ABatchOfRowsGivesEachRowItsOwnDotProducts)
{
    std::mt19937 random(23);
    for (const std::size_t columns : {1u, 63u, 64u, 512u, 2051u}) {
        for (const std::size_t rows : {1u, 3u, 4u, 9u, 16u}) {
            for (const std::size_t xRows : {2u, 4u, 5u, 11u}) {
                std::vector<std::int8_t> x = randomInputs(xRows * columns, random);
                std::vector<std::int8_t> w = randomWeights(rows * columns, random);
                w[0] = -128;
                x[x.size() - 1] = -127;
                // Output rows spaced wider than the weight rows: the gap between them stays as it was.
                const std::size_t stride = rows + 3;
                std::vector<std::int32_t> expected(xRows * stride, -7);
                for (std::size_t i = 0; i < xRows; ++i)
                    for (std::size_t r = 0; r < rows; ++r)
                        expected[i * stride + r] = plainDot(x.data() + i * columns, w.data() + r * columns, columns);
                for (const Int8Set set : {Int8Set::Portable, Int8Set::Avx2, Int8Set::Avx512Vnni}) {
                    if (!qrv::mt::int8::isSupported(set))
                        continue;
                    std::vector<std::int32_t> out(xRows * stride, -7);
                    qrv::mt::int8::dotRows(set, x.data(), xRows, w.data(), columns, rows, out.data(), stride);
                    EXPECT_EQ(out, expected) << qrv::mt::int8::name(set) << ", " << xRows << " rows of x against "
                                             << rows << " rows of " << columns;
                }
            }
        }
    }
}

TEST(Int8Kernels, ARowIsQuantisedWithinHalfAStep)
{
    struct Row {
        const char* name;
        std::vector<float> x;
        float scale;
        std::vector<std::int8_t> q;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The same rules over rows long enough for sixteen values at a time:
    // halves and NaNs in every lane position, and the largest magnitude
    // found among the first sixteen.
    std::vector<float> longHalves;
    std::vector<std::int8_t> longHalvesQ;
    for (int copy = 0; copy < 4; ++copy) {
        longHalves.insert(longHalves.end(), {127.0f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 3.5f, 4.5f, nan});
        longHalvesQ.insert(longHalvesQ.end(), {127, 0, 2, 2, 0, -2, -2, 4, 4, 0});
    }
    std::vector<float> largestFirst(33, 0.5f);
    largestFirst[6] = -2.0f;
    largestFirst[32] = nan;
    std::vector<std::int8_t> largestFirstQ(33, 32);
    largestFirstQ[6] = -127;
    largestFirstQ[32] = 0;
    const Row rows[] = {
        {"the largest magnitude becomes 127", {0.5f, -1.0f, 0.25f}, 127.0f, {64, -127, 32}},
        {"a row of zeros keeps the scale 1", {0.0f, 0.0f}, 1.0f, {0, 0}},
        {"a value that is not a number becomes 0", {2.0f, nan}, 63.5f, {127, 0}},
        {"halves round to the even neighbour",
         {127.0f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 3.5f, 4.5f},
         1.0f,
         {127, 0, 2, 2, 0, -2, -2, 4, 4}},
        {"infinities keep the scale 1 and are clamped",
         {inf, -inf, 1.0f, nan, 2.0f, -3.0f, 0.0f, 5.0f, nan},
         1.0f,
         {127, -127, 1, 0, 2, -3, 0, 5, 0}},
        {"forty values: halves and NaNs in every lane", longHalves, 1.0f, longHalvesQ},
        {"the largest magnitude among the first sixteen", largestFirst, 63.5f, largestFirstQ},
    };
    for (const Row& row : rows) {
        std::vector<std::int8_t> q(row.x.size());
        EXPECT_FLOAT_EQ(qrv::mt::int8::quantiseRow(row.x.data(), row.x.size(), q.data()), row.scale) << row.name;
        EXPECT_EQ(q, row.q) << row.name;
    }
    std::mt19937 random(3);
    std::normal_distribution<float> normal;
    std::vector<float> x(777);
    for (float& v : x)
        v = normal(random);
    std::vector<std::int8_t> q(x.size());
    const float scale = qrv::mt::int8::quantiseRow(x.data(), x.size(), q.data());
    for (std::size_t k = 0; k < x.size(); ++k) {
        EXPECT_LE(std::fabs(q[k] / scale - x[k]), 0.5f / scale + 1e-6f) << k;
        // Every value as the plain rule gives it, whichever lanes it went through.
        EXPECT_EQ(q[k], static_cast<std::int8_t>(std::clamp(std::nearbyint(x[k] * scale), -127.0f, 127.0f))) << k;
    }
}

TEST(Int8Kernels, ThisProcessorGetsTheBestSetItRuns)
{
    const Int8Set best = qrv::mt::int8::bestInstructionSet();
    EXPECT_TRUE(qrv::mt::int8::isSupported(best));
    if (qrv::mt::int8::isSupported(Int8Set::Avx512Vnni)) {
        EXPECT_EQ(best, Int8Set::Avx512Vnni);
    } else if (qrv::mt::int8::isSupported(Int8Set::Avx2)) {
        EXPECT_EQ(best, Int8Set::Avx2);
    }
}

} // namespace
