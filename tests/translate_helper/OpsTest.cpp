// SPDX-License-Identifier: MIT
// The choice of the next token: the first of the largest scores, scores that
// are not numbers passed over, and no choice when every token is banned. The
// swish activation, sixteen values at a time where the processor can: within
// a few units in the last place of x / (1 + e^-x), infinities and NaNs as
// that formula gives them. Layer normalisation: a row's mean and spread taken
// out within float rounding, for rows that end in and off a whole sixteen.
#include "translate_helper/engine/Ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

TEST(Ops, TheFirstLargestScoreIsChosen)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> scores;
        std::size_t expected;
    };
    // Runs of 16 (one vector) and more, so the largest stands in a vector,
    // in the tail after the last whole one, or in both.
    std::vector<float> tie(37, 0.5f);
    tie[20] = tie[33] = 2.0f;
    std::vector<float> inTail(37, -1.0f);
    inTail[35] = 3.0f;
    std::vector<float> notNumbers(40, nan);
    notNumbers[17] = -5.0f;
    std::vector<float> tailTie(35, 0.0f);
    tailTie[34] = 1.0f;
    tailTie[3] = 1.0f;
    const Case cases[] = {
        {"a single score", {-3.0f}, 0},
        {"the first of two equal largest", tie, 20},
        {"the largest after the last whole vector", inTail, 35},
        {"a vector's score ties one in the tail", tailTie, 3},
        {"scores that are not numbers are passed over", notNumbers, 17},
        {"a leading score that is not a number", {nan, 1.0f, 2.0f}, 2},
        {"an infinite score wins", {1.0f, inf, 2.0f}, 1},
        {"negative and positive zero are equal", {-1.0f, -0.0f, 0.0f}, 1},
        {"every token banned", std::vector<float>(40, -inf), 40},
        {"banned or not a number", {-inf, nan, -inf}, 3},
        {"no scores", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qrv::mt::ops::firstLargest(c.scores.data(), c.scores.size()), c.expected) << c.name;
}

TEST(Ops, SwishStaysWithinAFewUnitsInTheLastPlace)
{
    // Every value from -110 to 110 in steps of 1/128 (past the ends e^-x is
    // 0 or infinite in single precision), then a row that is not a whole
    // number of sixteen.
    std::vector<float> x;
    for (int i = -110 * 128; i <= 110 * 128; ++i)
        x.push_back(static_cast<float>(i) / 128.0f);
    x.push_back(1e-30f);
    x.push_back(-3.5e-39f);
    const std::vector<float> input = x;
    qrv::mt::ops::activate(x.data(), x.size(), qrv::mt::Activation::Swish);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = input[i];
        const double expected = v / (1.0 + std::exp(-v));
        // Near -90, where e^-x passes the largest float, the result may also be 0.
        const double tolerance = 4.0 * std::numeric_limits<float>::epsilon() * std::fabs(expected) + 1e-36;
        ASSERT_NEAR(x[i], expected, tolerance) << "swish(" << v << ")";
    }

    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The special values at the start, in the middle and in the tail.
    std::vector<float> special(37, 1.0f);
    for (const std::size_t at : {0u, 20u, 34u}) {
        special[at] = nan;
        special[at + 1] = inf;
        special[at + 2] = -inf;
    }
    special[5] = -0.0f;
    qrv::mt::ops::activate(special.data(), special.size(), qrv::mt::Activation::Swish);
    for (const std::size_t at : {0u, 20u, 34u}) {
        EXPECT_TRUE(std::isnan(special[at])) << at;
        EXPECT_EQ(special[at + 1], inf) << at + 1;
        EXPECT_TRUE(std::isnan(special[at + 2])) << "-inf / (1 + inf) at " << at + 2;
    }
    EXPECT_EQ(special[5], 0.0f);
    EXPECT_TRUE(std::signbit(special[5])) << "swish(-0) is -0";
    EXPECT_NEAR(special[3], 1.0 / (1.0 + std::exp(-1.0)), 1e-6);
}

TEST(Ops, LayerNormalisationTakesEachRowsMeanAndSpreadOut)
{
    std::mt19937 random(29);
    std::normal_distribution<float> normal;
    for (const std::size_t depth : {1u, 16u, 37u, 512u}) {
        // A row of the scale of activations, one far off zero (its spread
        // is a thousandth of its mean), and one that is constant.
        std::vector<float> x(3 * depth);
        for (std::size_t i = 0; i < depth; ++i) {
            x[i] = normal(random);
            x[depth + i] = 1000.0f + normal(random);
            x[2 * depth + i] = 7.0f;
        }
        auto gamma = std::make_shared<std::vector<float>>(depth);
        auto beta = std::make_shared<std::vector<float>>(depth);
        for (std::size_t i = 0; i < depth; ++i) {
            (*gamma)[i] = 1.0f + 0.01f * static_cast<float>(i % 7);
            (*beta)[i] = 0.1f * static_cast<float>(i % 5);
        }
        const qrv::mt::LayerNormWeights weights{std::make_shared<const qrv::mt::FloatValues>(gamma->data(), depth,
                                                                                             gamma),
                                                std::make_shared<const qrv::mt::FloatValues>(beta->data(), depth,
                                                                                             beta)};
        const float epsilon = 1e-5f;
        std::vector<float> y(x.size());
        qrv::mt::ops::layerNorm(x.data(), 3, depth, weights, epsilon, y.data());
        for (std::size_t r = 0; r < 3; ++r) {
            double mean = 0.0;
            for (std::size_t i = 0; i < depth; ++i)
                mean += x[r * depth + i];
            mean /= static_cast<double>(depth);
            double variance = 0.0;
            for (std::size_t i = 0; i < depth; ++i)
                variance += (x[r * depth + i] - mean) * (x[r * depth + i] - mean);
            variance /= static_cast<double>(depth);
            for (std::size_t i = 0; i < depth; ++i) {
                const double expected = (x[r * depth + i] - mean) / std::sqrt(variance + epsilon) * (*gamma)[i]
                                        + (*beta)[i];
                // The row far off zero keeps only float's precision of its differences.
                ASSERT_NEAR(y[r * depth + i], expected, r == 1 ? 2e-3 : 1e-5)
                    << "row " << r << " of depth " << depth << ", value " << i;
            }
        }
    }
}

} // namespace
