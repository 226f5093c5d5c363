// SPDX-License-Identifier: MIT
#include "threads/BackgroundWork.h"

#include <condition_variable>
#include <mutex>

namespace qrv::background {

namespace {

struct RunningThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

// Never destroyed: a thread still running when the process ends may count
// itself out after static objects are gone.
RunningThreads& runningThreadsState()
{
    static auto* state = new RunningThreads;
    return *state;
}

} // namespace

void detail::threadStarted()
{
    RunningThreads& state = runningThreadsState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    ++state.count;
}

void detail::threadEnded()
{
    RunningThreads& state = runningThreadsState();
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        --state.count;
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

} // namespace qrv::background
