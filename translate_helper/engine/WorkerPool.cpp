// SPDX-License-Identifier: MIT
#include "WorkerPool.h"

#include <pthread.h>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qrv::mt {

namespace {

// Spins between two looks at the clock: a few microseconds.
constexpr int kSpinsPerRound = 256;
// Spins of a caller waiting for the pieces in other hands before it lets
// another thread have its processor: some milliseconds. A worker that holds
// a piece runs on a processor of its own unless the pool runs free, and
// yielding sooner only hands the caller's processor to another program on a
// busy machine, for a whole time slice, between every two products.
constexpr int kSpinsBeforeYield = kSpinsPerRound * 1024;
// The piece index of a job whose description is still being written: past
// any count, so nothing is claimed against it.
constexpr std::uint64_t kNoPiece = 0xFFFFFFFFu;

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// One processor per thread from the caller's allowed set, the caller's
// current one first; none when the set has fewer than `threads`.
std::vector<int> processorsFor(std::size_t threads, const cpu_set_t& allowed)
{
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            processors.push_back(cpu);
    if (processors.size() < threads)
        return {};
    const auto current = std::find(processors.begin(), processors.end(), sched_getcpu());
    if (current != processors.end())
        std::rotate(processors.begin(), current, processors.end());
    processors.resize(threads);
    return processors;
}

} // namespace

WorkerPool::WorkerPool(std::size_t threads, std::chrono::microseconds spin, Placement placement)
    : m_spin(spin), m_caller(std::this_thread::get_id())
{
    std::vector<int> processors;
    cpu_set_t allowed;
    if (placement == Placement::OneProcessorEach && threads > 1 && sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = processorsFor(threads, allowed);
    const auto only = [](int cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        return set;
    };
    if (!processors.empty()) {
        const cpu_set_t mine = only(processors[0]);
        if (sched_setaffinity(0, sizeof mine, &mine) == 0)
            m_callerProcessors = allowed;
    }
    for (std::size_t i = 1; i < threads; ++i) {
        m_workers.emplace_back([this] { work(); });
        if (!processors.empty()) {
            // A worker the system refuses to place runs free.
            const cpu_set_t its = only(processors[i]);
            pthread_setaffinity_np(m_workers.back().native_handle(), sizeof its, &its);
        }
    }
}

WorkerPool::~WorkerPool()
{
    m_stopping.store(true);
    m_generation.fetch_add(1);
    wakeSleepers();
    for (std::thread& worker : m_workers)
        worker.join();
    if (m_callerProcessors && std::this_thread::get_id() == m_caller)
        sched_setaffinity(0, sizeof *m_callerProcessors, &*m_callerProcessors);
}

void WorkerPool::runJob(Job job, const void* context, std::size_t count, bool firstOnCaller)
{
    if (count == 0)
        return;
    if (m_workers.empty() || count == 1) {
        for (std::size_t i = 0; i < count; ++i)
            job(context, i);
        return;
    }
    const std::uint64_t number = (m_next.load(std::memory_order_relaxed) >> 32) + 1;
    // The new job's number goes in first with no piece left to claim, so a
    // worker still holding a ticket of the last job can claim nothing while
    // the description changes under it: it would otherwise read the new
    // description, claim against the old ticket, and run a piece of the new
    // job twice and count it twice.
    m_next.store((number << 32) | kNoPiece, std::memory_order_seq_cst);
    m_job.store(job, std::memory_order_release);
    m_context.store(context, std::memory_order_release);
    m_count.store(static_cast<std::uint32_t>(count), std::memory_order_release);
    m_done.store(firstOnCaller ? 1 : 0, std::memory_order_relaxed);
    m_next.store((number << 32) | (firstOnCaller ? 1u : 0u), std::memory_order_release);
    // Wakes the workers. Both this increment and the sleepers' count are
    // sequentially consistent, so a worker about to sleep either sees the
    // new job or is seen here and woken.
    m_generation.fetch_add(1);
    if (m_sleeping.load() != 0)
        wakeSleepers();
    if (firstOnCaller)
        job(context, 0);
    claimPieces();
    for (int spins = 0; m_done.load(std::memory_order_acquire) != count; ++spins) {
        pause();
        // A worker holding a piece may be waiting for this very processor.
        if (spins % kSpinsBeforeYield == kSpinsBeforeYield - 1)
            std::this_thread::yield();
    }
}

void WorkerPool::wakeSleepers()
{
    {
        // Taken so that no worker is between its last look at the counter and its wait.
        const std::lock_guard lock(m_sleepMutex);
    }
    m_wake.notify_all();
}

void WorkerPool::claimPieces()
{
    std::uint64_t ticket = m_next.load(std::memory_order_acquire);
    while (true) {
        // Acquired, so that having seen any part of a newer description
        // makes the claim below see at least that job's closed ticket and fail.
        const Job job = m_job.load(std::memory_order_acquire);
        const void* context = m_context.load(std::memory_order_acquire);
        const std::uint32_t count = m_count.load(std::memory_order_acquire);
        const auto index = static_cast<std::uint32_t>(ticket);
        if (index >= count)
            return;
        // Succeeds only while the ticket still names this job and this piece,
        // which also vouches for the description read above.
        if (!m_next.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        job(context, index);
        m_done.fetch_add(1, std::memory_order_acq_rel);
        ticket = m_next.load(std::memory_order_acquire);
    }
}

void WorkerPool::work()
{
    // Jobs counted before this thread started are no concern (their pieces
    // went to the others), but the stop may be one of them.
    std::uint32_t seen = 0;
    while (true) {
        std::uint32_t now = m_generation.load(std::memory_order_acquire);
        const auto until = std::chrono::steady_clock::now() + m_spin;
        for (int spins = 1; now == seen; ++spins) {
            pause();
            now = m_generation.load(std::memory_order_acquire);
            if (now == seen && spins % kSpinsPerRound == 0 && std::chrono::steady_clock::now() >= until) {
                std::unique_lock lock(m_sleepMutex);
                m_sleeping.fetch_add(1);
                m_wake.wait(lock, [&] { return m_generation.load() != seen; });
                m_sleeping.fetch_sub(1);
                now = m_generation.load(std::memory_order_acquire);
            }
        }
        seen = now;
        if (m_stopping.load())
            return;
        claimPieces();
    }
}

} // namespace qrv::mt
