// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qrv::mt {

// A few long-lived threads that share out the parts of one job with the
// calling thread. Used for matrix products of one or a few rows, which the
// BLAS library would either run on one thread or split so that each of its
// threads streams the whole weight matrix; cut by output rows, each thread
// streams its own share. Workers spin briefly between jobs (a decoding step
// issues dozens of small products in a row) and then sleep.
//
// run() is called from one thread at a time; the job's parts must not throw.
class WorkerPool
{
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads taking part in a job, the caller included.
    std::size_t size() const { return m_workers.size() + 1; }

    // Calls part(i) for every i in [0, size()), part 0 on the calling thread,
    // and returns when all have finished.
    void run(const std::function<void(std::size_t)>& part);

private:
    void work(std::size_t index);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<std::size_t> m_generation{0};
    std::atomic<std::size_t> m_pending{0};
    std::atomic<bool> m_stopping{false};
    const std::function<void(std::size_t)>* m_part = nullptr;
};

} // namespace qrv::mt
