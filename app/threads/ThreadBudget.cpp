// SPDX-License-Identifier: MIT
#include "threads/ThreadBudget.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace qrv::threads {

namespace {

// Idle plus I/O-wait ticks of each processor in `processors`, in the order
// given, from /proc/stat; empty when the file cannot be read.
std::vector<std::uint64_t> readIdleTicks(const std::vector<int>& processors)
{
    std::vector<std::uint64_t> ticks(processors.size(), 0);
    std::vector<bool> seen(processors.size(), false);
    FILE* file = std::fopen("/proc/stat", "re");
    if (!file)
        return {};
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "cpu", 3) != 0)
            break; // the per-processor lines come first
        int processor = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0;
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu", &processor, &user, &nice, &system, &idle, &iowait) != 6)
            continue; // the "cpu " total line
        const auto it = std::find(processors.begin(), processors.end(), processor);
        if (it == processors.end())
            continue;
        const auto index = static_cast<std::size_t>(it - processors.begin());
        ticks[index] = idle + iowait;
        seen[index] = true;
    }
    std::fclose(file);
    if (std::find(seen.begin(), seen.end(), false) != seen.end())
        return {};
    return ticks;
}

// The processor time this process has used, all of its threads.
double processSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

double idleProcessorsOver(double idleSeconds, double ownSeconds, double windowSeconds, int processors)
{
    const double all = static_cast<double>(std::max(processors, 0));
    if (!(windowSeconds > 0.0))
        return all;
    const double idle = (std::max(idleSeconds, 0.0) + std::max(ownSeconds, 0.0)) / windowSeconds;
    return std::isnan(idle) ? all : std::clamp(idle, 0.0, all);
}

int chooseThreadCount(int allowedProcessors, double idleProcessors, int cap)
{
    const int most = std::max(1, std::min(allowedProcessors, cap));
    if (!(idleProcessors > 0.0)) // also when it is not a number
        return 1;
    // A little slack, so a quiet machine whose counts came out a hair short
    // of a whole processor still counts it.
    const double whole = std::floor(std::min(idleProcessors, static_cast<double>(most)) + 0.1);
    return std::clamp(static_cast<int>(whole), 1, most);
}

std::vector<int> allowedProcessors()
{
    std::vector<int> processors;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                processors.push_back(cpu);
        }
    }
    if (processors.empty()) {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned cpu = 0; cpu < count; ++cpu)
            processors.push_back(static_cast<int>(cpu));
    }
    return processors;
}

IdleProcessorSampler::IdleProcessorSampler(std::chrono::milliseconds minimumWindow)
    : m_processors(allowedProcessors()), m_idleTicks(readIdleTicks(m_processors)), m_ownSeconds(processSeconds()),
      m_start(std::chrono::steady_clock::now()), m_minimumWindow(minimumWindow)
{}

double IdleProcessorSampler::idleProcessors() const
{
    const double all = static_cast<double>(m_processors.size());
    if (m_idleTicks.empty())
        return all;
    const auto waited = std::chrono::steady_clock::now() - m_start;
    if (waited < m_minimumWindow)
        std::this_thread::sleep_for(m_minimumWindow - waited);
    const std::vector<std::uint64_t> now = readIdleTicks(m_processors);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (now.empty() || ticksPerSecond <= 0 || seconds <= 0.0)
        return all;
    std::uint64_t idle = 0;
    for (std::size_t i = 0; i < now.size(); ++i)
        idle += now[i] >= m_idleTicks[i] ? now[i] - m_idleTicks[i] : 0;
    return idleProcessorsOver(static_cast<double>(idle) / static_cast<double>(ticksPerSecond),
                              processSeconds() - m_ownSeconds, seconds, static_cast<int>(m_processors.size()));
}

int IdleProcessorSampler::threadCount(int cap) const
{
    // With one processor to run on, or one thread wanted, there is nothing
    // to choose: the answer is one without waiting out the window.
    if (std::min(allowedProcessorCount(), cap) <= 1)
        return 1;
    return chooseThreadCount(allowedProcessorCount(), idleProcessors(), cap);
}

} // namespace qrv::threads
