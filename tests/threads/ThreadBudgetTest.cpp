// SPDX-License-Identifier: MIT
// The thread count a computation takes from the processors it may use and
// how many of them are idle, and the measure of idle processors on this
// machine's own counts.
#include "threads/ThreadBudget.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <limits>
#include <vector>

namespace {

using qrv::threads::chooseThreadCount;

struct Row {
    const char* name;
    int allowed;
    double idle;
    int cap;
    int threads;
};

TEST(ThreadBudget, TakesTheWholeIdleProcessorsWithinTheAffinityAndTheCap)
{
    const Row rows[] = {
        {"a quiet eight-processor machine takes the cap", 8, 8.0, 4, 4},
        {"a quiet machine whose counts came out a hair short still counts the last processor", 8, 3.95, 4, 4},
        {"every processor busy leaves one thread", 8, 0.0, 4, 1},
        {"a fully loaded machine with a little idle noise leaves one thread", 8, 0.4, 4, 1},
        {"half of the processors busy leaves the idle half", 8, 4.0, 8, 4},
        {"a processor that is only partly idle does not count", 8, 2.6, 4, 2},
        {"one and a half idle processors give one thread", 8, 1.5, 4, 1},
        {"an affinity of two processors bounds a quiet machine", 2, 2.0, 4, 2},
        {"an affinity of one processor gives one thread", 1, 1.0, 4, 1},
        {"idle counts above the affinity are bounded by it", 2, 7.0, 4, 2},
        {"a cap of one gives one thread", 8, 8.0, 1, 1},
        {"a cap of zero still gives one thread", 8, 8.0, 0, 1},
        {"no processor reported still gives one thread", 0, 0.0, 4, 1},
        {"a negative idle count gives one thread", 8, -3.0, 4, 1},
        {"a large machine, quiet, takes the cap", 64, 63.2, 8, 8},
        {"a large machine with three idle processors takes three", 64, 3.05, 8, 3},
    };
    for (const Row& row : rows)
        EXPECT_EQ(chooseThreadCount(row.allowed, row.idle, row.cap), row.threads) << row.name;
}

TEST(ThreadBudget, AnIdleCountThatIsNotANumberGivesOneThread)
{
    EXPECT_EQ(chooseThreadCount(8, std::numeric_limits<double>::quiet_NaN(), 4), 1);
    EXPECT_EQ(chooseThreadCount(8, std::numeric_limits<double>::infinity(), 4), 4);
}

struct WindowRow {
    const char* name;
    double idleSeconds;
    double ownSeconds;
    double windowSeconds;
    int processors;
    double idleProcessors;
};

// This process's own work in the window (loading a model while the window
// runs) is not load: on two quiet processors, one busy loading, the count is
// two, not one.
TEST(ThreadBudget, ThisProcessesOwnWorkInTheWindowCountsAsIdle)
{
    const WindowRow rows[] = {
        {"two quiet processors, this process loading on one the whole window", 0.020, 0.020, 0.020, 2, 2.0},
        {"two processors, the other busy with another program", 0.0, 0.020, 0.020, 2, 1.0},
        {"nothing ran at all", 0.040, 0.0, 0.020, 2, 2.0},
        {"this process ran half of the window, another program the rest", 0.020, 0.010, 0.020, 2, 1.5},
        {"every processor busy with other programs", 0.0, 0.0, 0.020, 8, 0.0},
        {"counts that add up above the processors are bounded by them", 0.040, 0.015, 0.020, 2, 2.0},
        {"a clock that went back counts for nothing", 0.020, -0.5, 0.020, 2, 1.0},
        {"a window of no length counts every processor", 0.0, 0.0, 0.0, 4, 4.0},
        {"a window that is not a number counts every processor", 0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 4,
         4.0},
    };
    for (const WindowRow& row : rows)
        EXPECT_DOUBLE_EQ(qrv::threads::idleProcessorsOver(row.idleSeconds, row.ownSeconds, row.windowSeconds,
                                                          row.processors),
                         row.idleProcessors)
            << row.name;
}

int firstProcessor(const cpu_set_t& set)
{
    int first = 0;
    while (!CPU_ISSET(first, &set))
        ++first;
    return first;
}

// Keeps the calling thread to one processor.
bool keepToProcessor(int processor)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

// The sampler on this machine: the processors are the thread's affinity,
// and what it reports stays within them, whatever the load is.
TEST(ThreadBudget, TheSamplerMeasuresWithinTheProcessorsTheThreadMayUse)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const int allowed = CPU_COUNT(&before);
    {
        const qrv::threads::IdleProcessorSampler sampler(std::chrono::milliseconds(20));
        EXPECT_EQ(sampler.allowedProcessorCount(), allowed);
        const double idle = sampler.idleProcessors();
        EXPECT_GE(idle, 0.0);
        EXPECT_LE(idle, static_cast<double>(allowed));
        const int threads = sampler.threadCount(64);
        EXPECT_GE(threads, 1);
        EXPECT_LE(threads, allowed);
    }

    // Kept to its first allowed processor, the thread gets one thread.
    const int first = firstProcessor(before);
    ASSERT_TRUE(keepToProcessor(first));
    const std::vector<int> processors = qrv::threads::allowedProcessors();
    const qrv::threads::IdleProcessorSampler sampler(std::chrono::milliseconds(20));
    const int threads = sampler.threadCount(8);
    const double idle = sampler.idleProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(processors, std::vector<int>{first});
    EXPECT_EQ(sampler.allowedProcessorCount(), 1);
    EXPECT_EQ(threads, 1);
    EXPECT_LE(idle, 1.0);
}

// With one processor to run on or one thread wanted there is nothing to
// measure: the answer comes without waiting out the sampler's window, here
// far longer than the test is given to run.
TEST(ThreadBudget, WithNothingToChooseTheCountIsOneWithoutWaitingOutTheWindow)
{
    const auto window = std::chrono::hours(1);
    {
        const qrv::threads::IdleProcessorSampler sampler(window);
        EXPECT_EQ(sampler.threadCount(1), 1);
    }
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    ASSERT_TRUE(keepToProcessor(firstProcessor(before)));
    const qrv::threads::IdleProcessorSampler sampler(window);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(sampler.threadCount(8), 1);
}

} // namespace
