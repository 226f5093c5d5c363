// SPDX-License-Identifier: MIT
#include "threads/ThreadBudget.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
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

// The first line of a small file, without its line end; nothing when the
// file cannot be read.
std::optional<std::string> firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    return line;
}

// A whole decimal integer (an optional minus sign and digits, nothing else).
std::optional<long long> wholeNumber(const std::string& text)
{
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '-'))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || !(std::isdigit(static_cast<unsigned char>(text.back()))))
        return std::nullopt;
    return value;
}

// Processors' worth of a quota of `quota` microseconds per `period`, rounded
// up; nothing when either is not a positive count.
std::optional<int> processorsOf(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return std::nullopt;
    const long long whole = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<int>(std::clamp<long long>(whole, 1, INT_MAX));
}

// The quota of one group folder of the unified hierarchy: "cpu.max" holds
// the quota ("max" for none) and the period, both in microseconds.
std::optional<int> unifiedQuota(const std::string& folder)
{
    const std::optional<std::string> line = firstLine(folder + "/cpu.max");
    if (!line)
        return std::nullopt;
    std::istringstream fields(*line);
    std::string quota, period, more;
    if (!(fields >> quota >> period) || (fields >> more) || quota == "max")
        return std::nullopt;
    const std::optional<long long> q = wholeNumber(quota);
    const std::optional<long long> p = wholeNumber(period);
    return q && p ? processorsOf(*q, *p) : std::nullopt;
}

// The quota of one group folder of the older "cpu" controller's hierarchy:
// "cpu.cfs_quota_us" (-1 for none) and "cpu.cfs_period_us".
std::optional<int> controllerQuota(const std::string& folder)
{
    const std::optional<std::string> quota = firstLine(folder + "/cpu.cfs_quota_us");
    const std::optional<std::string> period = firstLine(folder + "/cpu.cfs_period_us");
    if (!quota || !period)
        return std::nullopt;
    const std::optional<long long> q = wholeNumber(*quota);
    const std::optional<long long> p = wholeNumber(*period);
    return q && p ? processorsOf(*q, *p) : std::nullopt;
}

void keepSmaller(std::optional<int>& smallest, std::optional<int> quota)
{
    if (quota && (!smallest || *quota < *smallest))
        smallest = quota;
}

// The smallest quota of the group `group` (a path such as "/user.slice/x")
// under the hierarchy mounted at `mount`, and of each of its ancestors up to
// the mount's own folder, which is the group a namespaced container sees as
// its root.
std::optional<int> smallestQuotaAlong(const std::string& mount, std::string group,
                                      std::optional<int> (*quotaOf)(const std::string&))
{
    std::optional<int> smallest;
    if (group.empty() || group.front() != '/')
        return smallest;
    while (!group.empty() && group.back() == '/')
        group.pop_back();
    for (;;) {
        // A group name never holds "..": the kernel writes the path itself,
        // but a step up out of the mount is refused all the same.
        if (group.find("/..") != std::string::npos)
            return smallest;
        keepSmaller(smallest, quotaOf(mount + group));
        if (group.empty())
            return smallest;
        group.erase(group.rfind('/'));
    }
}

} // namespace

std::optional<int> cpuQuotaProcessors(const CgroupFiles& files)
{
    std::ifstream membership(files.membership);
    if (!membership)
        return std::nullopt;
    std::optional<int> smallest;
    std::string line;
    while (std::getline(membership, line)) {
        // "hierarchy-id:controllers:path"; the unified hierarchy is "0::path".
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (id == "0" && controllers.empty()) {
            keepSmaller(smallest, smallestQuotaAlong(files.root, group, unifiedQuota));
            keepSmaller(smallest, smallestQuotaAlong(files.root + "/unified", group, unifiedQuota));
            continue;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) {
            if (name == "cpu") {
                // Mounted alone or together with the accounting controller.
                keepSmaller(smallest, smallestQuotaAlong(files.root + "/cpu", group, controllerQuota));
                keepSmaller(smallest, smallestQuotaAlong(files.root + "/" + controllers, group, controllerQuota));
            }
        }
    }
    return smallest;
}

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

UsableProcessors usableProcessors(const ProcessorSources& sources)
{
    UsableProcessors usable;
    usable.processors = sources.affinity ? sources.affinity() : allowedProcessors();
    const int affinity = std::max(1, static_cast<int>(usable.processors.size()));
    const std::optional<int> quota = cpuQuotaProcessors(sources.cgroups);
    usable.count = std::max(1, quota ? std::min(affinity, *quota) : affinity);
    return usable;
}

IdleProcessorSampler::IdleProcessorSampler(std::chrono::milliseconds minimumWindow, const ProcessorSources& sources)
    : m_usable(usableProcessors(sources)), m_idleTicks(readIdleTicks(m_usable.processors)),
      m_ownSeconds(processSeconds()), m_start(std::chrono::steady_clock::now()), m_minimumWindow(minimumWindow)
{}

int IdleProcessorSampler::allowedProcessorCount() const
{
    return m_usable.count;
}

double IdleProcessorSampler::idleProcessors() const
{
    const double all = static_cast<double>(allowedProcessorCount());
    if (m_idleTicks.empty())
        return all;
    const auto waited = std::chrono::steady_clock::now() - m_start;
    if (waited < m_minimumWindow)
        std::this_thread::sleep_for(m_minimumWindow - waited);
    const std::vector<std::uint64_t> now = readIdleTicks(m_usable.processors);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (now.empty() || ticksPerSecond <= 0 || seconds <= 0.0)
        return all;
    std::uint64_t idle = 0;
    for (std::size_t i = 0; i < now.size(); ++i)
        idle += now[i] >= m_idleTicks[i] ? now[i] - m_idleTicks[i] : 0;
    // Measured over the affinity's processors; the quota's share of them is
    // all this process can have of what is idle.
    return std::min(all, idleProcessorsOver(static_cast<double>(idle) / static_cast<double>(ticksPerSecond),
                                            processSeconds() - m_ownSeconds, seconds,
                                            static_cast<int>(m_usable.processors.size())));
}

int IdleProcessorSampler::threadCount(int cap) const
{
    // With one processor to run on (or the quota of one), or one thread
    // wanted, there is nothing to choose: the answer is one without waiting
    // out the window.
    if (std::min(allowedProcessorCount(), cap) <= 1)
        return 1;
    return chooseThreadCount(allowedProcessorCount(), idleProcessors(), cap);
}

} // namespace qrv::threads
