// SPDX-License-Identifier: MIT
// The thread count a computation takes from the processors it may use and
// how many of them are idle, the control groups' processor quota read from
// folders laid out as the kernel lays them out, and the measure of idle
// processors on this machine's own counts.
#include "threads/ThreadBudget.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using qrv::threads::chooseThreadCount;

struct Row {
    const char* name;
    int allowed;
    double idle;
    int cap;
    int threads;
};

TEST(ThreadBudget, TakesTheWholeIdleProcessorsWithinTheAffinityAndTheCap)
{
    const Row rows[] = {
        {"a quiet eight-processor machine takes the cap", 8, 8.0, 4, 4},
        {"a quiet machine whose counts came out a hair short still counts the last processor", 8, 3.95, 4, 4},
        {"every processor busy leaves one thread", 8, 0.0, 4, 1},
        {"a fully loaded machine with a little idle noise leaves one thread", 8, 0.4, 4, 1},
        {"half of the processors busy leaves the idle half", 8, 4.0, 8, 4},
        {"a processor that is only partly idle does not count", 8, 2.6, 4, 2},
        {"one and a half idle processors give one thread", 8, 1.5, 4, 1},
        {"an affinity of two processors bounds a quiet machine", 2, 2.0, 4, 2},
        {"an affinity of one processor gives one thread", 1, 1.0, 4, 1},
        {"idle counts above the affinity are bounded by it", 2, 7.0, 4, 2},
        {"a cap of one gives one thread", 8, 8.0, 1, 1},
        {"a cap of zero still gives one thread", 8, 8.0, 0, 1},
        {"no processor reported still gives one thread", 0, 0.0, 4, 1},
        {"a negative idle count gives one thread", 8, -3.0, 4, 1},
        {"a large machine, quiet, takes the cap", 64, 63.2, 8, 8},
        {"a large machine with three idle processors takes three", 64, 3.05, 8, 3},
    };
    for (const Row& row : rows)
        EXPECT_EQ(chooseThreadCount(row.allowed, row.idle, row.cap), row.threads) << row.name;
}

TEST(ThreadBudget, AnIdleCountThatIsNotANumberGivesOneThread)
{
    EXPECT_EQ(chooseThreadCount(8, std::numeric_limits<double>::quiet_NaN(), 4), 1);
    EXPECT_EQ(chooseThreadCount(8, std::numeric_limits<double>::infinity(), 4), 4);
}

struct WindowRow {
    const char* name;
    double idleSeconds;
    double ownSeconds;
    double windowSeconds;
    int processors;
    double idleProcessors;
};

// This process's own work in the window (loading a model while the window
// runs) is not load: on two quiet processors, one busy loading, the count is
// two, not one.
TEST(ThreadBudget, ThisProcessesOwnWorkInTheWindowCountsAsIdle)
{
    const WindowRow rows[] = {
        {"two quiet processors, this process loading on one the whole window", 0.020, 0.020, 0.020, 2, 2.0},
        {"two processors, the other busy with another program", 0.0, 0.020, 0.020, 2, 1.0},
        {"nothing ran at all", 0.040, 0.0, 0.020, 2, 2.0},
        {"this process ran half of the window, another program the rest", 0.020, 0.010, 0.020, 2, 1.5},
        {"every processor busy with other programs", 0.0, 0.0, 0.020, 8, 0.0},
        {"counts that add up above the processors are bounded by them", 0.040, 0.015, 0.020, 2, 2.0},
        {"a clock that went back counts for nothing", 0.020, -0.5, 0.020, 2, 1.0},
        {"a window of no length counts every processor", 0.0, 0.0, 0.0, 4, 4.0},
        {"a window that is not a number counts every processor", 0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 4,
         4.0},
    };
    for (const WindowRow& row : rows)
        EXPECT_DOUBLE_EQ(qrv::threads::idleProcessorsOver(row.idleSeconds, row.ownSeconds, row.windowSeconds,
                                                          row.processors),
                         row.idleProcessors)
            << row.name;
}

int firstProcessor(const cpu_set_t& set)
{
    int first = 0;
    while (!CPU_ISSET(first, &set))
        ++first;
    return first;
}

// Keeps the calling thread to one processor.
bool keepToProcessor(int processor)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

// The sampler on this machine: the processors are the thread's affinity,
// and what it reports stays within them, whatever the load is.
TEST(ThreadBudget, TheSamplerMeasuresWithinTheProcessorsTheThreadMayUse)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const int allowed = CPU_COUNT(&before);
    {
        const qrv::threads::IdleProcessorSampler sampler(std::chrono::milliseconds(20));
        EXPECT_EQ(sampler.allowedProcessorCount(), allowed);
        const double idle = sampler.idleProcessors();
        EXPECT_GE(idle, 0.0);
        EXPECT_LE(idle, static_cast<double>(allowed));
        const int threads = sampler.threadCount(64);
        EXPECT_GE(threads, 1);
        EXPECT_LE(threads, allowed);
    }

    // Kept to its first allowed processor, the thread gets one thread.
    const int first = firstProcessor(before);
    ASSERT_TRUE(keepToProcessor(first));
    const std::vector<int> processors = qrv::threads::allowedProcessors();
    const qrv::threads::IdleProcessorSampler sampler(std::chrono::milliseconds(20));
    const int threads = sampler.threadCount(8);
    const double idle = sampler.idleProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(processors, std::vector<int>{first});
    EXPECT_EQ(sampler.allowedProcessorCount(), 1);
    EXPECT_EQ(threads, 1);
    EXPECT_LE(idle, 1.0);
}

// With one processor to run on or one thread wanted there is nothing to
// measure: the answer comes without waiting out the sampler's window, here
// far longer than the test is given to run.
TEST(ThreadBudget, WithNothingToChooseTheCountIsOneWithoutWaitingOutTheWindow)
{
    const auto window = std::chrono::hours(1);
    {
        const qrv::threads::IdleProcessorSampler sampler(window);
        EXPECT_EQ(sampler.threadCount(1), 1);
    }
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    ASSERT_TRUE(keepToProcessor(firstProcessor(before)));
    const qrv::threads::IdleProcessorSampler sampler(window);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(sampler.threadCount(8), 1);
}

// A folder standing in for /proc/self/cgroup and /sys/fs/cgroup.
class CgroupQuota : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qrv-cgroup-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_files.membership = m_folder + "/cgroup";
        m_files.root = m_folder + "/sys";
        std::filesystem::create_directories(m_files.root);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void write(const std::string& path, const std::string& text) const
    {
        const std::filesystem::path file = m_folder + "/" + path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // The group of the unified hierarchy at `group` with the given "cpu.max"
    // (none written when absent), the process a member of it.
    void unifiedGroup(const std::string& group, const std::optional<std::string>& cpuMax) const
    {
        write("cgroup", "0::" + group + "\n");
        std::filesystem::create_directories(m_files.root + group);
        if (cpuMax)
            write("sys" + group + "/cpu.max", *cpuMax);
    }

    std::string m_folder;
    qrv::threads::CgroupFiles m_files;
};

struct QuotaRow {
    const char* name;
    std::optional<std::string> cpuMax;
    std::optional<int> processors;
};

TEST_F(CgroupQuota, TheUnifiedGroupsCpuMaxGivesItsShareRoundedUp)
{
    const QuotaRow rows[] = {
        {"a tenth of a processor is one", "10000 100000\n", 1},
        {"one and a half processors are two", "150000 100000\n", 2},
        {"exactly two processors are two", "200000 100000\n", 2},
        {"a quota over a shorter period", "30000 10000\n", 3},
        {"no line end", "10000 100000", 1},
        {"max is no quota", "max 100000\n", std::nullopt},
        {"a missing file is no quota", std::nullopt, std::nullopt},
        {"an empty file", "", std::nullopt},
        {"words", "ten percent\n", std::nullopt},
        {"a quota without its period", "10000\n", std::nullopt},
        {"a third field", "10000 100000 5\n", std::nullopt},
        {"a negative quota", "-10000 100000\n", std::nullopt},
        {"a zero period", "10000 0\n", std::nullopt},
        {"a number with trailing letters", "10000x 100000\n", std::nullopt},
        {"a number past the integer range", "99999999999999999999999 100000\n", std::nullopt},
    };
    for (const QuotaRow& row : rows) {
        std::filesystem::remove_all(m_folder + "/sys");
        unifiedGroup("/user.slice/app-1.scope", row.cpuMax);
        EXPECT_EQ(qrv::threads::cpuQuotaProcessors(m_files), row.processors) << row.name;
    }
}

TEST_F(CgroupQuota, TheSmallestQuotaAmongTheGroupAndItsAncestorsHolds)
{
    unifiedGroup("/outer/inner", "400000 100000\n");
    write("sys/outer/cpu.max", "150000 100000\n");
    write("sys/cpu.max", "800000 100000\n"); // the root a container sees
    EXPECT_EQ(qrv::threads::cpuQuotaProcessors(m_files), 2);

    write("sys/outer/cpu.max", "max 100000\n");
    EXPECT_EQ(qrv::threads::cpuQuotaProcessors(m_files), 4);

    write("sys/cpu.max", "10000 100000\n");
    EXPECT_EQ(qrv::threads::cpuQuotaProcessors(m_files), 1);
}

// Where the per-controller hierarchies are mounted, the unified one lies in
// the root's "unified" folder and the quota is the "cpu" controller's.
TEST_F(CgroupQuota, TheOlderCpuControllersQuotaAndTheUnifiedFolderBesideItCount)
{
    write("cgroup", "4:memory:/m\n3:cpu,cpuacct:/box/job\n0::/box\n");
    write("sys/cpu,cpuacct/box/job/cpu.cfs_quota_us", "-1\n");
    write("sys/cpu,cpuacct/box/job/cpu.cfs_period_us", "100000\n");
    write("sys/cpu,cpuacct/box/cpu.cfs_quota_us", "250000\n");
    write("sys/cpu,cpuacct/box/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(qrv::threads::cpuQuotaProcessors(m_files), 3);

    write("sys/unified/box/cpu.max", "10000 100000\n");
    EXPECT_EQ(qrv::threads::cpuQuotaProcessors(m_files), 1);

    write("sys/cpu,cpuacct/box/cpu.cfs_quota_us", "-1\n");
    write("sys/unified/box/cpu.max", "max 100000\n");
    EXPECT_EQ(qrv::threads::cpuQuotaProcessors(m_files), std::nullopt);
}

TEST_F(CgroupQuota, WithoutTheMembershipFileThereIsNoQuota)
{
    write("sys/cpu.max", "10000 100000\n");
    EXPECT_EQ(qrv::threads::cpuQuotaProcessors(m_files), std::nullopt);
}

// The one count of the processors this process may use: the affinity's,
// then no more than the quota, whichever is smaller, and at least one.
TEST_F(CgroupQuota, TheUsableProcessorsAreTheAffinitysWithinTheQuota)
{
    const auto processors = [](int count) {
        return [count] {
            std::vector<int> list;
            for (int i = 0; i < count; ++i)
                list.push_back(i);
            return list;
        };
    };
    const struct {
        const char* name;
        int affinity;
        std::optional<std::string> cpuMax;
        int count;
    } rows[] = {
        {"eight processors and no quota", 8, std::nullopt, 8},
        {"eight processors and a quota of two and a half", 8, "250000 100000\n", 3},
        {"eight processors and a tenth of one", 8, "10000 100000\n", 1},
        {"two processors and a quota of six", 2, "600000 100000\n", 2},
        {"two processors and max", 2, "max 100000\n", 2},
        {"an affinity that names none", 0, "400000 100000\n", 1},
    };
    for (const auto& row : rows) {
        std::filesystem::remove_all(m_folder + "/sys");
        unifiedGroup("/app.slice/app.scope", row.cpuMax);
        const qrv::threads::UsableProcessors usable = qrv::threads::usableProcessors(
            {processors(row.affinity), m_files});
        EXPECT_EQ(usable.count, row.count) << row.name;
        EXPECT_EQ(usable.processors, processors(row.affinity)()) << row.name;
        const qrv::threads::IdleProcessorSampler sampler(std::chrono::hours(1), {processors(row.affinity), m_files});
        EXPECT_EQ(sampler.allowedProcessorCount(), row.count) << row.name;
    }
    // Left to itself it reads this thread's affinity.
    EXPECT_EQ(qrv::threads::usableProcessors({{}, m_files}).processors, qrv::threads::allowedProcessors());
}

// The sampler's processors are the affinity mask's within the quota, so
// both the translation helper and on-device recognition keep to it.
TEST_F(CgroupQuota, TheSamplerKeepsItsThreadsWithinTheQuota)
{
    const int affinity = static_cast<int>(qrv::threads::allowedProcessors().size());
    const struct {
        const char* name;
        std::optional<std::string> cpuMax;
        int processors;
    } rows[] = {
        {"a tenth of a processor", "10000 100000\n", 1},
        {"one and a half processors", "150000 100000\n", std::min(affinity, 2)},
        {"no quota", "max 100000\n", affinity},
        {"no file", std::nullopt, affinity},
        {"a garbled file", "10000 per 100000\n", affinity},
    };
    for (const auto& row : rows) {
        std::filesystem::remove_all(m_folder + "/sys");
        unifiedGroup("/app.slice/helper.scope", row.cpuMax);
        // A window far longer than the test is given: with one processor's
        // share there is nothing to measure, so the answer comes at once.
        const qrv::threads::IdleProcessorSampler sampler(row.processors == 1
                                                             ? std::chrono::milliseconds(std::chrono::hours(1))
                                                             : std::chrono::milliseconds(20),
                                                         qrv::threads::ProcessorSources{{}, m_files});
        EXPECT_EQ(sampler.allowedProcessorCount(), row.processors) << row.name;
        const int threads = sampler.threadCount(8);
        if (row.processors > 1) {
            EXPECT_LE(sampler.idleProcessors(), static_cast<double>(row.processors)) << row.name;
        }
        EXPECT_GE(threads, 1) << row.name;
        EXPECT_LE(threads, row.processors) << row.name;
    }
}

} // namespace
