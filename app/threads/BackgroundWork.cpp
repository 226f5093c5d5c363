// SPDX-License-Identifier: MIT
#include "threads/BackgroundWork.h"

#include <QHash>
#include <QList>

#include <condition_variable>
#include <mutex>

namespace qrv::background {

namespace {

struct RunningThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
    quint64 lastThread = 0;
    QHash<quint64, std::function<void()>> interrupts; // of the running works that have one
    QList<std::function<void()>> quitInterruptions;
    bool quitting = false;
};

// Never destroyed: a thread still running when the process ends may count
// itself out after static objects are gone.
RunningThreads& runningThreadsState()
{
    static auto* state = new RunningThreads;
    return *state;
}

} // namespace

quint64 detail::threadStarted(std::function<void()> interrupt)
{
    RunningThreads& state = runningThreadsState();
    quint64 thread = 0;
    bool interruptNow = false;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        ++state.count;
        thread = ++state.lastThread;
        interruptNow = state.quitting;
        if (interrupt && !interruptNow)
            state.interrupts.insert(thread, interrupt);
    }
    // Outside the lock: an interruption may take locks of its own.
    if (interrupt && interruptNow)
        interrupt();
    return thread;
}

void detail::threadEnded(quint64 thread)
{
    RunningThreads& state = runningThreadsState();
    std::function<void()> interrupt;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        --state.count;
        // Released after the lock: it may hold the last reference to what
        // the work shared.
        interrupt = state.interrupts.take(thread);
    }
    state.ended.notify_all();
}

int runningThreads()
{
    RunningThreads& state = runningThreadsState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.count;
}

bool waitForThreads(std::chrono::milliseconds limit)
{
    RunningThreads& state = runningThreadsState();
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.ended.wait_for(lock, limit, [&state] { return state.count == 0; });
}

void addQuitInterruption(std::function<void()> interrupt)
{
    RunningThreads& state = runningThreadsState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.quitInterruptions.append(std::move(interrupt));
}

bool interruptAndWaitForThreads(std::chrono::milliseconds limit)
{
    RunningThreads& state = runningThreadsState();
    QList<std::function<void()>> interrupts;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.quitting = true;
        interrupts = state.quitInterruptions;
        interrupts.append(state.interrupts.values());
    }
    // Outside the lock: an interruption may take locks of its own, and a work
    // it wakes ends (and counts itself out) meanwhile.
    for (const std::function<void()>& interrupt : std::as_const(interrupts))
        interrupt();
    return waitForThreads(limit);
}

void resetQuit()
{
    RunningThreads& state = runningThreadsState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.quitting = false;
}

} // namespace qrv::background
