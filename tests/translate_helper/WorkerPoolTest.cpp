// SPDX-License-Identifier: MIT
// The worker pool that shares out matrix products: every part of every job
// runs exactly once, and run() returns only when all parts are done.
#include "translate_helper/engine/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryPartOfEveryJobOnceAndWaitsForThem)
{
    for (const std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        qrv::mt::WorkerPool pool(threads);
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
