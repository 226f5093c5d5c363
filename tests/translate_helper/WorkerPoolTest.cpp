// SPDX-License-Identifier: MIT
// The worker pool that shares out matrix products: every part of every job
// runs exactly once, and run() returns only when all parts are done; placed
// threads each get a processor of their own and the caller its own setting
// back.
#include "translate_helper/engine/WorkerPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryPartOfEveryJobOnceAndWaitsForThem)
{
    struct Row {
        std::size_t threads;
        std::chrono::microseconds spin; // 0: the workers sleep between any two jobs
    };
    const Row rows[] = {{1, qrv::mt::WorkerPool::kDefaultSpin},
                        {2, qrv::mt::WorkerPool::kDefaultSpin},
                        {4, qrv::mt::WorkerPool::kDefaultSpin},
                        {3, std::chrono::microseconds{0}}};
    for (const auto& [threads, spin] : rows) {
        qrv::mt::WorkerPool pool(threads, spin);
        ASSERT_EQ(pool.size(), threads);
        std::vector<long> sums(threads, 0);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> partZeroElsewhere{0};
        for (int job = 0; job < 3000; ++job) {
            pool.run([&](std::size_t part) {
                sums[part] += job;
                if (part == 0 && std::this_thread::get_id() != caller)
                    ++partZeroElsewhere;
            });
            // Every part of this job is already counted when run() returns.
            for (std::size_t part = 0; part < threads; ++part)
                ASSERT_EQ(sums[part], static_cast<long>(job) * (job + 1) / 2) << "job " << job << " part " << part;
        }
        EXPECT_EQ(partZeroElsewhere.load(), 0) << "part 0 runs on the calling thread";
    }
}

TEST(WorkerPool, JobsOfDifferentSizesInARowRunEveryPieceOnceAndNoneTwice)
{
    // A worker that finished the pieces of a small job must not claim a
    // piece of a larger next one against its old ticket while the caller
    // is still describing that job: the piece would run twice and be counted
    // twice, and the caller would either return early or never.
    constexpr std::size_t kSizes[] = {2, 16, 3, 16, 8, 1, 16, 5};
    for (const std::size_t threads : {2u, 4u}) {
        qrv::mt::WorkerPool pool(threads);
        std::vector<std::atomic<int>> runs(16);
        for (int job = 0; job < 20000; ++job) {
            const std::size_t size = kSizes[job % std::size(kSizes)];
            for (auto& run : runs)
                run.store(0, std::memory_order_relaxed);
            pool.forEach(size, [&](std::size_t piece) { runs[piece].fetch_add(1, std::memory_order_relaxed); });
            for (std::size_t piece = 0; piece < runs.size(); ++piece)
                ASSERT_EQ(runs[piece].load(), piece < size ? 1 : 0)
                    << "job " << job << " of " << size << " pieces, piece " << piece << ", " << threads << " threads";
        }
    }
}

cpu_set_t callerProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

TEST(WorkerPool, PlacedThreadsRunOnProcessorsOfTheirOwnAndTheCallerGetsItsProcessorsBack)
{
    const cpu_set_t before = callerProcessors();
    const std::size_t threads = std::min<std::size_t>(3, static_cast<std::size_t>(CPU_COUNT(&before)));
    if (threads < 2)
        GTEST_SKIP() << "one processor leaves nothing to place";
    {
        qrv::mt::WorkerPool pool(threads, qrv::mt::WorkerPool::kDefaultSpin,
                                 qrv::mt::WorkerPool::Placement::OneProcessorEach);
        // Every thread of this process that is kept on one processor: the
        // pool's, the caller included; others (the BLAS library's) run free.
        std::vector<int> processors;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            cpu_set_t set;
            CPU_ZERO(&set);
            ASSERT_EQ(sched_getaffinity(std::stoi(task.path().filename().string()), sizeof set, &set), 0);
            if (CPU_COUNT(&set) != 1)
                continue;
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set)) {
                    EXPECT_TRUE(CPU_ISSET(cpu, &before)) << "processor " << cpu << " was not allowed";
                    processors.push_back(cpu);
                }
        }
        EXPECT_EQ(std::set<int>(processors.begin(), processors.end()).size(), threads);
        EXPECT_EQ(processors.size(), threads) << "every thread has a processor of its own";
        EXPECT_NE(pool.callerProcessors(), nullptr);
    }
    const cpu_set_t after = callerProcessors();
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

TEST(WorkerPool, APoolWithMoreThreadsThanProcessorsRunsFreeAndStillRunsEveryPart)
{
    const cpu_set_t before = callerProcessors();
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    {
        qrv::mt::WorkerPool pool(3, qrv::mt::WorkerPool::kDefaultSpin,
                                 qrv::mt::WorkerPool::Placement::OneProcessorEach);
        EXPECT_EQ(pool.callerProcessors(), nullptr);
        std::atomic<int> parts{0};
        for (int job = 0; job < 100; ++job)
            pool.forEach(7, [&](std::size_t) { ++parts; });
        EXPECT_EQ(parts.load(), 700);
    }
    const cpu_set_t after = callerProcessors();
    EXPECT_TRUE(CPU_EQUAL(&one, &after)) << "the caller's own setting is left alone";
    sched_setaffinity(0, sizeof before, &before);
}

} // namespace
