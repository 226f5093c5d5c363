// SPDX-License-Identifier: MIT
// The choice of the next token: the first of the largest scores, scores that
// are not numbers passed over, and no choice when every token is banned.
#include "translate_helper/engine/Ops.h"

#include <gtest/gtest.h>

#include <limits>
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

} // namespace
