// SPDX-License-Identifier: MIT
// The worker pool that shares out matrix products: every part of every job
// runs exactly once, and run() returns only when all parts are done.
#include "translate_helper/engine/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryPartOfEveryJobOnceAndWaitsForThem)
{
    struct Row
    {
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

} // namespace
