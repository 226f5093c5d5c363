// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include <sched.h>
#include <vector>

namespace qrv::mt {

// A few long-lived threads that share the pieces of one job with the calling
// thread. A decoding step issues a few dozen matrix products in a row, each
// a job of some hundred microseconds, so handing a job out must cost far
// less than that: the workers wait for the next job by spinning on a counter
// (with the processor's pause hint) and only sleep after about two
// milliseconds without work. Pieces are claimed one at a time from a shared
// counter by whichever thread is free, the caller included, so a worker the
// system has not scheduled yet holds nothing up: the others take its share.
// A job is a plain function and a pointer, so starting one allocates nothing.
//
// run() and forEach() are called from one thread at a time; the pieces must
// not throw.
class WorkerPool {
public:
    // How long a worker spins for the next job before it sleeps: far longer
    // than the gaps between the products of a decoding run, short against
    // the time between two requests.
    static constexpr std::chrono::microseconds kDefaultSpin{2000};

    // Where the threads run. Free leaves it to the system. OneProcessorEach
    // keeps the caller (the thread that makes the pool) and every worker on
    // a processor of its own from the caller's allowed set, starting at the
    // one it is on, for the pool's life: on a busy machine the system would
    // otherwise put a woken worker beside the caller or another worker, or
    // move the caller onto a worker's processor, where a spinning thread
    // takes half the processor from the one that holds the work. The
    // caller's own setting is restored when the pool ends on its thread.
    // With fewer allowed processors than threads, the threads run free.
    enum class Placement { Free, OneProcessorEach };

    explicit WorkerPool(std::size_t threads, std::chrono::microseconds spin = kDefaultSpin,
                        Placement placement = Placement::Free);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads taking part in a job, the caller included.
    std::size_t size() const { return m_workers.size() + 1; }

    // The processors the caller was allowed before the pool placed it, or
    // null when the pool left it where it was.
    const cpu_set_t* callerProcessors() const { return m_callerProcessors ? &*m_callerProcessors : nullptr; }

    // Calls part(i) for every i in [0, size()), part 0 on the calling thread,
    // and returns when all have finished.
    template <typename Part>
    void run(const Part& part)
    {
        runJob(&call<Part>, &part, size(), true);
    }

    // Calls piece(i) once for every i in [0, count), on whichever threads are
    // free, and returns when all have finished.
    template <typename Piece>
    void forEach(std::size_t count, const Piece& piece)
    {
        runJob(&call<Piece>, &piece, count, false);
    }

private:
    using Job = void (*)(const void* context, std::size_t index);

    template <typename F>
    static void call(const void* context, std::size_t index)
    {
        (*static_cast<const F*>(context))(index);
    }

    void runJob(Job job, const void* context, std::size_t count, bool firstOnCaller);
    // Claims and runs pieces of the current job until none is left.
    void claimPieces();
    void work();
    void wakeSleepers();

    std::chrono::microseconds m_spin;
    std::vector<std::thread> m_workers;
    std::optional<cpu_set_t> m_callerProcessors;
    std::thread::id m_caller;
    // The job; written by the caller only while no piece of it can be claimed.
    std::atomic<Job> m_job{nullptr};
    std::atomic<const void*> m_context{nullptr};
    std::atomic<std::uint32_t> m_count{0};
    // The job's number in the high half and the next unclaimed piece in the
    // low half, so a late worker can never claim a piece of a newer job
    // against an older job's description.
    alignas(64) std::atomic<std::uint64_t> m_next{0};
    alignas(64) std::atomic<std::uint32_t> m_done{0};
    alignas(64) std::atomic<std::uint32_t> m_generation{0};
    alignas(64) std::atomic<std::size_t> m_sleeping{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};

} // namespace qrv::mt
