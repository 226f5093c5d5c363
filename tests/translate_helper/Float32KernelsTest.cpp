// SPDX-License-Identifier: MIT
// The float kernels of products with a few rows: every build this processor
// runs gives bit for bit the results of the plain one, for row counts and
// lengths that reach every tail of the blocked loops, those results are the
// products within float rounding, and cutting the weight rows into slices
// changes no result, nor does where the weights start.
#include "translate_helper/engine/Float32Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using qrv::mt::float32::InstructionSet;

namespace {

constexpr InstructionSet kSets[] = {InstructionSet::Portable, InstructionSet::Avx2, InstructionSet::Avx512};

// Values drawn from the standard normal distribution: the scale of a model's
// activations and weights.
std::vector<float> normalValues(std::size_t count, std::mt19937& random)
{
    std::normal_distribution<float> normal;
    std::vector<float> values(count);
    for (float& v : values)
        v = normal(random);
    return values;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Float32Kernels, EveryInstructionSetGivesThePortableResultsBitForBit)
{
    std::mt19937 random(5);
    for (const std::size_t columns : {1u, 15u, 16u, 17u, 33u, 512u, 2048u, 2051u}) {
        for (const std::size_t xRows : {1u, 2u, 3u, 4u, 5u, 8u, 16u}) {
            for (const std::size_t weightRows : {1u, 2u, 3u, 4u, 5u, 7u, 16u}) {
                const std::vector<float> x = normalValues(xRows * columns, random);
                const std::vector<float> w = normalValues(weightRows * columns, random);
                // A wider output row than the product fills: the kernels write only their columns.
                const std::size_t stride = weightRows + 3;
                std::vector<float> expected(xRows * stride, -7.0f);
                qrv::mt::float32::multiplyRows(InstructionSet::Portable, x.data(), xRows, w.data(), columns, weightRows,
                                               expected.data(), stride);
                for (std::size_t r = 0; r < xRows; ++r) {
                    for (std::size_t j = 0; j < weightRows; ++j) {
                        double exact = 0.0;
                        double magnitude = 0.0;
                        for (std::size_t k = 0; k < columns; ++k) {
                            exact += static_cast<double>(x[r * columns + k]) * w[j * columns + k];
                            magnitude += std::fabs(static_cast<double>(x[r * columns + k]) * w[j * columns + k]);
                        }
                        ASSERT_NEAR(expected[r * stride + j], exact, 1e-6 * magnitude + 1e-30)
                            << r << ", " << j << " of " << columns;
                    }
                    for (std::size_t j = weightRows; j < stride; ++j)
                        ASSERT_EQ(expected[r * stride + j], -7.0f) << "column " << j << " is not the product's";
                }
                for (const InstructionSet set : kSets) {
                    if (!qrv::mt::float32::isSupported(set))
                        continue;
                    std::vector<float> out(xRows * stride, -7.0f);
                    qrv::mt::float32::multiplyRows(set, x.data(), xRows, w.data(), columns, weightRows, out.data(),
                                                   stride);
                    EXPECT_TRUE(sameBits(out, expected)) << qrv::mt::float32::name(set) << ": " << xRows << " rows by "
                                                         << weightRows << " weight rows of " << columns;
                }
            }
        }
    }
}

TEST(Float32Kernels, WeightRowsCutIntoSlicesGiveTheSameResults)
{
    std::mt19937 random(9);
    const std::size_t columns = 512;
    const std::size_t xRows = 3;
    const std::size_t weightRows = 37;
    const std::vector<float> x = normalValues(xRows * columns, random);
    const std::vector<float> w = normalValues(weightRows * columns, random);
    const InstructionSet set = qrv::mt::float32::bestInstructionSet();
    std::vector<float> whole(xRows * weightRows);
    qrv::mt::float32::multiplyRows(set, x.data(), xRows, w.data(), columns, weightRows, whole.data(), weightRows);
    std::vector<float> sliced(xRows * weightRows);
    for (const auto& [first, count] : {std::pair{0u, 5u}, {5u, 16u}, {21u, 1u}, {22u, 15u}})
        qrv::mt::float32::multiplyRows(set, x.data(), xRows, w.data() + first * columns, columns, count,
                                       sliced.data() + first, weightRows);
    EXPECT_TRUE(sameBits(sliced, whole));
}

// A model file packs its variables without padding, so a float matrix read
// in place may start at any byte.
TEST(Float32Kernels, WeightsOffAFloatBoundaryGiveTheSameResults)
{
    std::mt19937 random(13);
    const std::size_t columns = 67;
    const std::size_t xRows = 5;
    const std::size_t weightRows = 9;
    const std::vector<float> x = normalValues(xRows * columns, random);
    const std::vector<float> w = normalValues(weightRows * columns, random);
    std::vector<float> expected(xRows * weightRows);
    qrv::mt::float32::multiplyRows(InstructionSet::Portable, x.data(), xRows, w.data(), columns, weightRows,
                                   expected.data(), weightRows);
    std::vector<unsigned char> bytes(w.size() * sizeof(float) + 8);
    for (const std::size_t offset : {1u, 2u, 3u, 5u}) {
        std::memcpy(bytes.data() + offset, w.data(), w.size() * sizeof(float));
        const auto* shifted = reinterpret_cast<const float*>(bytes.data() + offset);
        for (const InstructionSet set : kSets) {
            if (!qrv::mt::float32::isSupported(set))
                continue;
            std::vector<float> out(xRows * weightRows);
            qrv::mt::float32::multiplyRows(set, x.data(), xRows, shifted, columns, weightRows, out.data(), weightRows);
            EXPECT_TRUE(sameBits(out, expected)) << qrv::mt::float32::name(set) << " at byte offset " << offset;
        }
    }
}

TEST(Float32Kernels, ThisProcessorGetsTheBestSetItRuns)
{
    const InstructionSet best = qrv::mt::float32::bestInstructionSet();
    EXPECT_TRUE(qrv::mt::float32::isSupported(best));
    if (qrv::mt::float32::isSupported(InstructionSet::Avx512)) {
        EXPECT_EQ(best, InstructionSet::Avx512);
    } else if (qrv::mt::float32::isSupported(InstructionSet::Avx2)) {
        EXPECT_EQ(best, InstructionSet::Avx2);
    }
}

} // namespace
