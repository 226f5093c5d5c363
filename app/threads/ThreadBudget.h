// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qrv::threads {

// The thread count for a computation whose threads meet at every step (each
// step waits for its slowest thread): as many as there are idle processors
// among those the process may use, at least one, at most `cap`.
//
// A thread that has to share its processor with another program runs only
// part of the time, and every step then waits for it; on a busy machine a
// team of several threads takes many times longer than one thread alone.
// So a processor counts only when it was idle: `idleProcessors` is the idle
// time of the allowed processors over a recent window, in processors (2.6:
// two and a bit more than half of a third were idle), and only whole idle
// processors count.
int chooseThreadCount(int allowedProcessors, double idleProcessors, int cap);

// Idle processors over a window of `windowSeconds`: the processors' idle
// time plus the time this process itself ran on them (its own work in the
// window, such as loading what the computation needs, is not load that will
// compete with it), in processors, between 0 and `processors`.
double idleProcessorsOver(double idleSeconds, double ownSeconds, double windowSeconds, int processors);

// The processors this process may run on (its affinity mask); at least 1.
std::vector<int> allowedProcessors();

// Where the kernel names the process's control groups and where their
// folders lie. Tests point both at files of their own.
struct CgroupFiles {
    std::string membership = "/proc/self/cgroup";
    std::string root = "/sys/fs/cgroup";
};

// The processors' worth of time that the process's control groups allow
// per period: a group's quota over its period, rounded up, at least 1, and
// the smallest over the group and its ancestors, since each of them caps
// all that runs below it. A sandbox, a service unit or a container sets such
// a quota; threads beyond it only wait for their turn, and a team whose
// every step waits for its slowest thread then takes many times longer.
// Read from "cpu.max" ("max 100000" is no quota) of the unified hierarchy,
// under the root itself or its "unified" folder where the older per-controller
// hierarchies are mounted beside it, and from "cpu.cfs_quota_us" and
// "cpu.cfs_period_us" (-1 is no quota) of the older "cpu" controller's own
// hierarchy, which carries the quota on such machines. Nothing where no
// group sets a quota or the files are missing or cannot be read; a file that
// does not parse counts as no quota for its group.
std::optional<int> cpuQuotaProcessors(const CgroupFiles& files = {});

// Where usableProcessors reads from. Tests give their own.
struct ProcessorSources {
    // The processors of the affinity mask; allowedProcessors() when empty.
    std::function<std::vector<int>()> affinity;
    CgroupFiles cgroups;
};

// The processors this process may use: those of its affinity mask
// (`processors`, for the idle counts), and how many of them it may keep
// busy at once (`count`): their number, no more than the control groups'
// quota allows (cpuQuotaProcessors), at least 1. Every thread count of the
// app and of the translation helper is bounded by `count`, so that none
// forgets the quota.
struct UsableProcessors {
    std::vector<int> processors;
    int count = 1;
};
UsableProcessors usableProcessors(const ProcessorSources& sources = {});

// Measures how many of the allowed processors are idle, from the idle time
// the kernel counts per processor (/proc/stat) and this process's own
// processor time (see idleProcessorsOver). The processors it counts are
// usableProcessors(`sources`). Construct it, do other work,
// then ask: the window is the time between the two, stretched to at least
// `minimumWindow` by waiting, so it costs nothing when the work in between
// takes that long. Reads two small files; never fails: where the counts
// cannot be read, every allowed processor counts as idle.
class IdleProcessorSampler {
public:
    explicit IdleProcessorSampler(std::chrono::milliseconds minimumWindow = std::chrono::milliseconds(40),
                                  const ProcessorSources& sources = {});

    // usableProcessors' count: the affinity mask's processors, within the quota.
    int allowedProcessorCount() const;
    // Idle processors since construction, between 0 and the allowed count.
    double idleProcessors() const;
    // chooseThreadCount over this process's processors and what was idle.
    int threadCount(int cap) const;

private:
    UsableProcessors m_usable;
    std::vector<std::uint64_t> m_idleTicks;
    double m_ownSeconds = 0.0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::milliseconds m_minimumWindow;
};

} // namespace qrv::threads
