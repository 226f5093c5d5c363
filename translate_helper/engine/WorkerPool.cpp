// SPDX-License-Identifier: MIT
#include "WorkerPool.h"

namespace qrv::mt {

namespace {

// Spins before a worker sleeps: long enough to bridge the gap between the
// products of one decoding step, short against the step itself.
constexpr int kSpinsBeforeSleeping = 20000;

} // namespace

WorkerPool::WorkerPool(std::size_t threads)
{
    for (std::size_t i = 1; i < threads; ++i)
        m_workers.emplace_back([this, i] { work(i); });
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_generation.fetch_add(1);
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void WorkerPool::run(const std::function<void(std::size_t)>& part)
{
    if (m_workers.empty()) {
        part(0);
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_part = &part;
        m_pending.store(m_workers.size());
        m_generation.fetch_add(1);
    }
    m_wake.notify_all();
    part(0);
    while (m_pending.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void WorkerPool::work(std::size_t index)
{
    std::size_t seen = 0;
    while (true) {
        int spins = 0;
        while (m_generation.load(std::memory_order_acquire) == seen && spins < kSpinsBeforeSleeping)
            ++spins;
        if (m_generation.load(std::memory_order_acquire) == seen) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_generation.load() != seen; });
        }
        const std::function<void(std::size_t)>* part;
        {
            const std::lock_guard lock(m_mutex);
            seen = m_generation.load();
            if (m_stopping)
                return;
            part = m_part;
        }
        (*part)(index);
        m_pending.fetch_sub(1, std::memory_order_acq_rel);
    }
}

} // namespace qrv::mt
