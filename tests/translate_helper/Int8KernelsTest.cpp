// SPDX-License-Identifier: MIT
// The 8-bit kernels: every build this processor runs gives exactly the
// integer dot products of the plain one, for row counts and lengths that
// reach every tail of the vector loops, and the row quantisation keeps
// values within their 8-bit step.
#include "translate_helper/engine/Int8Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using qrv::mt::int8::InstructionSet;

namespace {

TEST(Int8Kernels, EveryInstructionSetGivesThePortableDotProducts)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> weight(-128, 127);
    std::uniform_int_distribution<int> input(-127, 127);
    for (const std::size_t columns : {1u, 31u, 32u, 63u, 64u, 65u, 512u, 2048u, 2051u}) {
        for (const std::size_t rows : {1u, 3u, 4u, 5u, 16u, 17u, 35u}) {
            std::vector<std::int8_t> x(columns);
            std::vector<std::int8_t> w(rows * columns);
            for (auto& v : x)
                v = static_cast<std::int8_t>(input(random));
            for (auto& v : w)
                v = static_cast<std::int8_t>(weight(random));
            // The extremes, where a 16-bit intermediate sum would overflow.
            w[0] = -128;
            x[0] = -127;
            std::vector<std::int32_t> expected(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                std::int32_t sum = 0;
                for (std::size_t k = 0; k < columns; ++k)
                    sum += x[k] * w[r * columns + k];
                expected[r] = sum;
            }
            for (const InstructionSet set :
                 {InstructionSet::Portable, InstructionSet::Avx2, InstructionSet::Avx512Vnni}) {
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
    for (const InstructionSet set : {InstructionSet::Portable, InstructionSet::Avx2, InstructionSet::Avx512Vnni}) {
        if (!qrv::mt::int8::isSupported(set))
            continue;
        std::vector<std::int32_t> out(17);
        qrv::mt::int8::dotRows(set, x.data(), w.data(), 2048, 17, out.data());
        EXPECT_EQ(out, std::vector<std::int32_t>(17, 2048 * 127 * 128)) << qrv::mt::int8::name(set);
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
    const Row rows[] = {
        {"the largest magnitude becomes 127", {0.5f, -1.0f, 0.25f}, 127.0f, {64, -127, 32}},
        {"a row of zeros keeps the scale 1", {0.0f, 0.0f}, 1.0f, {0, 0}},
        {"a value that is not a number becomes 0", {2.0f, nan}, 63.5f, {127, 0}},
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
    for (std::size_t k = 0; k < x.size(); ++k)
        EXPECT_LE(std::fabs(q[k] / scale - x[k]), 0.5f / scale + 1e-6f) << k;
}

TEST(Int8Kernels, ThisProcessorGetsTheBestSetItRuns)
{
    const InstructionSet best = qrv::mt::int8::bestInstructionSet();
    EXPECT_TRUE(qrv::mt::int8::isSupported(best));
    if (qrv::mt::int8::isSupported(InstructionSet::Avx512Vnni)) {
        EXPECT_EQ(best, InstructionSet::Avx512Vnni);
    } else if (qrv::mt::int8::isSupported(InstructionSet::Avx2)) {
        EXPECT_EQ(best, InstructionSet::Avx2);
    }
}

} // namespace
