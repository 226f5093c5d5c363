// SPDX-License-Identifier: MIT
// The machine profile read from fixture machines (kernel files below a
// temporary root) and the Apple brand-text parsing.
#include "capture/HardwareProfiler.h"
#include "capture/ModelCompatibility.h"
#include "capture/WhisperEngine.h"
#include "capture/WhisperModel.h"
#include "platform/MachineFacts.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

const char* const kV2Flags = "fpu cx8 cmov sse sse2 pni cx16 lahf_lm popcnt sse4_1 sse4_2 ssse3";
const char* const kV3Flags = "fpu cx8 cmov sse sse2 pni cx16 lahf_lm popcnt sse4_1 sse4_2 ssse3 "
                             "avx avx2 bmi1 bmi2 f16c fma abm movbe xsave";
const char* const kV4Flags = "fpu cx8 cmov sse sse2 pni cx16 lahf_lm popcnt sse4_1 sse4_2 ssse3 "
                             "avx avx2 bmi1 bmi2 f16c fma abm movbe xsave "
                             "avx512f avx512bw avx512cd avx512dq avx512vl";

// What an engine built for x86-64-v3, and one built for plain 64-bit Arm,
// were compiled to use.
const QStringList kV3Engine = {"pni", "ssse3", "avx", "avx2", "bmi2", "f16c", "fma"};
const QStringList kArmEngine = {"asimd"};

// /proc/cpuinfo of an x86 machine: `sockets` × `cores` physical cores, each
// with `threads` logical processors.
QString x86CpuInfo(const QString& modelName, const char* flags, int sockets, int cores, int threads)
{
    QString text;
    int processor = 0;
    for (int s = 0; s < sockets; ++s) {
        for (int t = 0; t < threads; ++t) {
            for (int c = 0; c < cores; ++c) {
                text += QStringLiteral("processor\t: %1\nvendor_id\t: GenuineIntel\nmodel name\t: %2\n"
                                       "physical id\t: %3\ncore id\t\t: %4\nflags\t\t: %5\n\n")
                            .arg(processor++)
                            .arg(modelName)
                            .arg(s)
                            .arg(c)
                            .arg(QLatin1String(flags));
            }
        }
    }
    return text;
}

QString armCpuInfo(int cores, const QString& extra = {})
{
    QString text;
    for (int c = 0; c < cores; ++c)
        text += QStringLiteral("processor\t: %1\nBogoMIPS\t: 108.00\nFeatures\t: fp asimd evtstrm crc32 cpuid\n"
                               "CPU implementer\t: 0x41\nCPU part\t: 0xd08\n%2\n")
                    .arg(c)
                    .arg(extra);
    return text;
}

struct Machine {
    const char* name;
    QString cpuInfo;
    QString arch;
    qint64 memTotalKiB;
    QString cpuOnline;
    QString osRelease;
    QString kernelRelease;
    // expected
    ChipFamily family;
    ChipTier tier;
    QString displayName;
    qint64 memoryGB;
    qint64 coreCount;
    QString osVersion;
    bool supportsLocalModels;
    WhisperModel recommended;
};

void writeFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QString makeRoot(const Machine& m)
{
    const QString root = qrv::test::testTempDir() + QStringLiteral("/machine-") + QString::fromLatin1(m.name);
    writeFile(root + QStringLiteral("/proc/cpuinfo"), m.cpuInfo);
    writeFile(root + QStringLiteral("/proc/sys/kernel/arch"), m.arch + u'\n');
    writeFile(root + QStringLiteral("/proc/sys/kernel/osrelease"), m.kernelRelease + u'\n');
    writeFile(root + QStringLiteral("/proc/meminfo"),
              QStringLiteral("MemTotal:       %1 kB\nMemFree:         1234 kB\n").arg(m.memTotalKiB));
    if (!m.cpuOnline.isEmpty())
        writeFile(root + QStringLiteral("/sys/devices/system/cpu/online"), m.cpuOnline + u'\n');
    if (!m.osRelease.isEmpty())
        writeFile(root + QStringLiteral("/etc/os-release"), m.osRelease);
    return root;
}

const QString kDebian = QStringLiteral(
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
const QString kUbuntu = QStringLiteral("NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\nID=ubuntu\n");
const QString kFedora = QStringLiteral("NAME=Fedora\nVERSION_ID=40\n");
const QString kRolling = QStringLiteral("NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n");

std::vector<Machine> machines()
{
    constexpr qint64 GiB = 1024 * 1024; // in KiB
    return {
        {"desktop_v3_8_cores_32GB",
         x86CpuInfo(QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor  "), kV3Flags, 1, 8, 2),
         QStringLiteral("x86_64"), 32 * GiB - 400 * 1024, QStringLiteral("0-15"), kDebian,
         QStringLiteral("6.1.0-18-amd64"), ChipFamily::x86_64_v3, ChipTier::max,
         QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor"), 32, 16, QStringLiteral("12.0.0"), true,
         WhisperModel::medium},
        {"laptop_v3_4_cores_8GB",
         x86CpuInfo(QStringLiteral("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"), kV3Flags, 1, 4, 2),
         QStringLiteral("x86_64"), 7 * GiB + 700 * 1024, QStringLiteral("0-7"), kUbuntu,
         QStringLiteral("5.15.0-91-generic"), ChipFamily::x86_64_v3, ChipTier::pro,
         QStringLiteral("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"), 8, 8, QStringLiteral("22.4.0"), true,
         WhisperModel::small},
        {"old_v2_2_cores_4GB", x86CpuInfo(QStringLiteral("Intel(R) Core(TM)2 Duo"), kV2Flags, 1, 2, 1),
         QStringLiteral("x86_64"), 4 * GiB, QString(), kFedora, QStringLiteral("6.8.5"), ChipFamily::x86_64_v2,
         ChipTier::base, QStringLiteral("Intel(R) Core(TM)2 Duo"), 4, 2, QStringLiteral("40.0.0"), false,
         WhisperModel::base},
        {"server_v4_two_sockets_128GB", x86CpuInfo(QStringLiteral("Intel(R) Xeon(R) Gold 6338"), kV4Flags, 2, 16, 2),
         QStringLiteral("x86_64"), 128 * GiB, QStringLiteral("0-63"), kDebian, QStringLiteral("6.1.0"),
         ChipFamily::x86_64_v4, ChipTier::ultra, QStringLiteral("Intel(R) Xeon(R) Gold 6338"), 128, 64,
         QStringLiteral("12.0.0"), true, WhisperModel::largeV3},
        {"pre_v2_x86_without_sse4",
         x86CpuInfo(QStringLiteral("Intel(R) Pentium(R) 4"), "fpu cx8 cmov sse sse2", 1, 1, 2),
         QStringLiteral("x86_64"), 2 * GiB, QStringLiteral("0-1"), kDebian, QStringLiteral("6.1.0"), ChipFamily::intel,
         ChipTier::unknown, QStringLiteral("Intel(R) Pentium(R) 4"), 2, 2, QStringLiteral("12.0.0"), false,
         WhisperModel::base},
        {"v3_with_3GB_is_not_offered_models", x86CpuInfo(QStringLiteral("Small VM"), kV3Flags, 1, 2, 1),
         QStringLiteral("x86_64"), 3 * GiB, QStringLiteral("0-1"), kDebian, QStringLiteral("6.1.0"),
         ChipFamily::x86_64_v3, ChipTier::base, QStringLiteral("Small VM"), 3, 2, QStringLiteral("12.0.0"), false,
         WhisperModel::base},
        {"arm_board_without_model_name_rolling_os", armCpuInfo(4), QStringLiteral("aarch64"), 8 * GiB,
         QStringLiteral("0-3"), kRolling, QStringLiteral("6.6.31+rpt-rpi-v8"), ChipFamily::arm64, ChipTier::pro,
         QStringLiteral("ARM64 CPU"), 8, 4, QStringLiteral("6.6.31"), true, WhisperModel::small},
        {"arm_board_with_2GB", armCpuInfo(4), QStringLiteral("aarch64"), 2 * GiB, QString(), QString(),
         QStringLiteral("6.1"), ChipFamily::arm64, ChipTier::pro, QStringLiteral("ARM64 CPU"), 2, 4,
         QStringLiteral("6.1.0"), false, WhisperModel::small},
        {"arm_workstation_80_cores", armCpuInfo(80), QStringLiteral("aarch64"), 256 * GiB, QStringLiteral("0-79"),
         kUbuntu, QStringLiteral("6.5.0"), ChipFamily::arm64, ChipTier::ultra, QStringLiteral("ARM64 CPU"), 256, 80,
         QStringLiteral("22.4.0"), true, WhisperModel::largeV3},
        {"apple_chip_named_in_the_cpu_text", armCpuInfo(8, QStringLiteral("model name\t: Apple M2 Pro \n")),
         QStringLiteral("aarch64"), 16 * GiB, QStringLiteral("0-7"), kFedora, QStringLiteral("6.8.0-asahi"),
         ChipFamily::m2, ChipTier::pro, QStringLiteral("Apple M2 Pro"), 16, 8, QStringLiteral("40.0.0"), true,
         WhisperModel::largeV3},
        {"riscv_board", QStringLiteral("processor\t: 0\nisa\t\t: rv64imafdc\n\n"), QStringLiteral("riscv64"), 4 * GiB,
         QStringLiteral("0"), kDebian, QStringLiteral("6.1.0"), ChipFamily::unknown, ChipTier::unknown,
         QStringLiteral("riscv64 CPU"), 4, 1, QStringLiteral("12.0.0"), false, WhisperModel::small},
    };
}

class FixtureMachine : public ::testing::TestWithParam<Machine> {};

} // namespace

TEST_P(FixtureMachine, ProfileAndRecommendationMatchTheMachine)
{
    const Machine& m = GetParam();
    const HardwareProfiler profiler(makeRoot(m), m.arch == QLatin1String("aarch64") ? kArmEngine : kV3Engine);
    const HardwareProfile& p = profiler.profile();
    EXPECT_EQ(chipFamilyRawValue(p.chipFamily), chipFamilyRawValue(m.family));
    EXPECT_EQ(chipTierRawValue(p.chipTier), chipTierRawValue(m.tier));
    EXPECT_EQ(p.chipDisplayName, m.displayName);
    EXPECT_EQ(p.memoryGB, m.memoryGB);
    EXPECT_EQ(p.coreCount, m.coreCount);
    EXPECT_EQ(p.osVersion, m.osVersion);
    EXPECT_EQ(p.isAppleSilicon, m.arch == QLatin1String("aarch64"));
    EXPECT_EQ(p.supportsLocalModels(), m.supportsLocalModels);
    EXPECT_EQ(p.recommendedWhisperModel().rawValue(), m.recommended.rawValue());
}

INSTANTIATE_TEST_SUITE_P(Machines, FixtureMachine, ::testing::ValuesIn(machines()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HardwareProfiler, TheRunningMachineGivesAPlausibleProfile)
{
    const HardwareProfiler machine(QStringLiteral("/"));
    const HardwareProfile& p = machine.profile();
    EXPECT_GT(p.coreCount, 0);
    EXPECT_GT(p.memoryGB, 0);
    EXPECT_FALSE(p.chipDisplayName.isEmpty());
    EXPECT_EQ(p.chipDisplayName, p.chipDisplayName.trimmed());
    EXPECT_NE(p.chipTier, ChipTier::unknown);
    EXPECT_TRUE(p.osVersion.count(u'.') == 2) << p.osVersion.toStdString();
}

// The flag lines of real processors, against the engine builds that may run
// on them: the class follows the instruction sets the machine lists, and
// local models are offered only where the engine's build can run.
TEST(HardwareProfiler, RealFlagLinesAgainstEngineBuilds)
{
    // This project's 8-core AMD EPYC (Zen 4) VM: AVX2 and AVX-512, but no "abm".
    const char* const epycVm =
        "fpu vme de pse tsc msr pae mce cx8 apic sep pge mca cmov pat pse36 clflush mmx fxsr sse "
        "sse2 ht syscall nx mmxext lm constant_tsc rep_good nopl xtopology tsc_reliable nonstop_tsc cpuid extd_apicid "
        "tsc_known_freq pni pclmulqdq ssse3 fma cx16 sse4_1 sse4_2 x2apic movbe popcnt tsc_deadline_timer aes xsave avx "
        "f16c rdrand hypervisor lahf_lm cr8_legacy misalignsse 3dnowprefetch topoext pti        vmmcall bmi1 avx2 bmi2 "
        "erms avx512f avx512dq adx avx512ifma clflushopt clwb avx512cd sha_ni avx512bw avx512vl xsaveopt xsavec xgetbv1 "
        "avx_vnni avx512_bf16 clzero xsaveerptr arat avx512vbmi avx512_vbmi2 gfni vaes vpclmulqdq avx512_vnni "
        "avx512_bitalg avx512_vpopcntdq movdiri movdir64b fsrm avx512_vp2intersect";
    // Intel Core i7-2600 (Sandy Bridge): AVX without AVX2.
    const char* const sandyBridge =
        "fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush dts "
        "acpi mmx fxsr sse sse2 ss ht tm pbe syscall nx rdtscp lm constant_tsc arch_perfmon pebs bts rep_good nopl "
        "xtopology nonstop_tsc cpuid aperfmperf pni pclmulqdq dtes64 monitor ds_cpl vmx smx est tm2 ssse3 cx16 xtpr pdcm "
        "pcid sse4_1 sse4_2 x2apic popcnt tsc_deadline_timer aes xsave avx lahf_lm epb pti ssbd ibrs ibpb stibp "
        "tpr_shadow vnmi flexpriority ept vpid xsaveopt dtherm ida arat pln pts md_clear flush_l1d";
    // Intel Xeon Platinum 8375C (Ice Lake server) VM: AVX-512 with VNNI, no BF16.
    const char* const iceLake =
        "fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush mmx fxsr "
        "sse sse2 ss ht syscall nx pdpe1gb rdtscp lm constant_tsc rep_good nopl xtopology nonstop_tsc cpuid aperfmperf "
        "tsc_known_freq pni pclmulqdq monitor ssse3 fma cx16 pcid sse4_1 sse4_2 x2apic movbe popcnt tsc_deadline_timer "
        "aes xsave avx f16c rdrand hypervisor lahf_lm abm 3dnowprefetch invpcid_single ssbd ibrs ibpb stibp "
        "ibrs_enhanced fsgsbase tsc_adjust bmi1 avx2 smep bmi2 erms invpcid avx512f avx512dq rdseed adx smap avx512ifma "
        "clflushopt clwb avx512cd sha_ni avx512bw avx512vl xsaveopt xsavec xgetbv1 xsaves wbnoinvd ida arat avx512vbmi "
        "pku ospke avx512_vbmi2 gfni vaes vpclmulqdq avx512_vnni avx512_bitalg tme avx512_vpopcntdq rdpid md_clear "
        "flush_l1d arch_capabilities";
    // AMD Ryzen 7 5800X (Zen 3): x86-64-v3 with "abm", no AVX-512.
    const char* const zen3 =
        "fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush mmx fxsr "
        "sse sse2 ht syscall nx mmxext fxsr_opt pdpe1gb rdtscp lm constant_tsc rep_good nopl nonstop_tsc cpuid "
        "extd_apicid aperfmperf rapl pni pclmulqdq monitor ssse3 fma cx16 sse4_1 sse4_2 movbe popcnt aes xsave avx f16c "
        "rdrand lahf_lm cmp_legacy svm extapic cr8_legacy abm sse4a misalignsse 3dnowprefetch osvw ibs skinit wdt tce "
        "topoext perfctr_core perfctr_nb bpext perfctr_llc mwaitx cpb cat_l3 cdp_l3 hw_pstate ssbd mba ibrs ibpb stibp "
        "vmmcall fsgsbase bmi1 avx2 smep bmi2 erms invpcid cqm rdt_a rdseed adx smap clflushopt clwb sha_ni xsaveopt "
        "xsavec xgetbv1 xsaves cqm_llc cqm_occup_llc cqm_mbm_total cqm_mbm_local clzero irperf xsaveerptr rdpru wbnoinvd "
        "arat npt lbrv svm_lock nrip_save tsc_scale vmcb_clean flushbyasid decodeassists pausefilter pfthreshold avic "
        "v_vmsave_vmload vgif v_spec_ctrl umip pku ospke vaes vpclmulqdq rdpid overflow_recov succor smca fsrm";
    // AWS Graviton3 (Neoverse V1) and a Cortex-A53 board.
    const char* const graviton3 =
        "fp asimd evtstrm aes pmull sha1 sha2 crc32 atomics fphp asimdhp cpuid asimdrdm jscvt "
        "fcma lrcpc dcpop sha3 sm3 sm4 asimddp sha512 sve asimdfhm dit uscat ilrcpc flagm ssbs paca pacg dcpodp svei8mm "
        "svebf16 i8mm bf16 dgh rng";
    const char* const cortexA53 = "fp asimd evtstrm crc32 cpuid";

    // This VM's own build of the engine (-march=native on it).
    const QStringList epycNativeEngine = {"pni",  "ssse3", "avx",     "avx_vnni",   "avx2",        "bmi2",
                                          "f16c", "fma",   "avx512f", "avx512vbmi", "avx512_vnni", "avx512_bf16"};
    const QStringList armNativeEngine = {"asimd", "asimdhp", "asimddp", "i8mm", "sve"};

    const struct {
        const char* what;
        const char* flags;
        bool arm;
        QStringList engine;
        ChipFamily family;
        bool local;
    } rows[] = {
        {"the EPYC VM without abm runs an x86-64-v3 engine", epycVm, false, kV3Engine, ChipFamily::x86_64_v4, true},
        {"the EPYC VM runs the engine built on it", epycVm, false, epycNativeEngine, ChipFamily::x86_64_v4, true},
        {"Sandy Bridge has no AVX2 and gets no local models", sandyBridge, false, kV3Engine, ChipFamily::x86_64_v2,
         false},
        {"an Ice Lake Xeon runs an x86-64-v3 engine", iceLake, false, kV3Engine, ChipFamily::x86_64_v4, true},
        {"an Ice Lake Xeon cannot run an engine built with AVX-512 BF16", iceLake, false, epycNativeEngine,
         ChipFamily::x86_64_v2, false},
        {"a Zen 3 desktop runs an x86-64-v3 engine", zen3, false, kV3Engine, ChipFamily::x86_64_v3, true},
        {"a Zen 3 desktop cannot run an engine built with AVX-512", zen3, false, epycNativeEngine,
         ChipFamily::x86_64_v2, false},
        {"Graviton3 runs an Arm engine with dot product and SVE", graviton3, true, armNativeEngine, ChipFamily::arm64,
         true},
        {"a Cortex-A53 runs a plain Arm engine", cortexA53, true, kArmEngine, ChipFamily::arm64, true},
        {"a Cortex-A53 cannot run an engine built with dot product", cortexA53, true, armNativeEngine,
         ChipFamily::unknown, false},
    };
    for (const auto& row : rows) {
        MachineFacts facts;
        facts.machine = row.arm ? QStringLiteral("aarch64") : QStringLiteral("x86_64");
        facts.memoryBytes = 16LL << 30;
        facts.onlineCpuCount = 8;
        for (int core = 0; core < 8; ++core) {
            facts.cpuInfo +=
                row.arm
                    ? QStringLiteral("processor\t: %1\nFeatures\t: %2\nCPU part\t: 0xd40\n\n")
                          .arg(core)
                          .arg(QLatin1String(row.flags))
                    : QStringLiteral(
                          "processor\t: %1\nmodel name\t: CPU\nphysical id\t: 0\ncore id\t\t: %1\nflags\t\t: %2\n\n")
                          .arg(core)
                          .arg(QLatin1String(row.flags));
        }
        const HardwareProfile p = HardwareProfiler::detectProfile(facts, row.engine);
        EXPECT_EQ(chipFamilyRawValue(p.chipFamily), chipFamilyRawValue(row.family)) << row.what;
        EXPECT_EQ(p.supportsLocalModels(), row.local) << row.what;
    }
}

// The engine of this build was compiled on a machine like this one and
// runs on it: the running processor lists everything the build uses.
TEST(HardwareProfiler, TheRunningMachineListsWhatTheEngineUses)
{
    const MachineFacts facts = MachineFacts::read();
    const bool arm = facts.machine == QLatin1String("aarch64");
    QString field;
    for (const QString& line : facts.cpuInfo.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed() == (arm ? QLatin1String("Features") : QLatin1String("flags"))) {
            field = line.mid(colon + 1);
            break;
        }
    }
    const QStringList listed = field.split(u' ', Qt::SkipEmptyParts);
    for (const QString& feature : WhisperEngine::requiredCpuFeatures())
        EXPECT_TRUE(listed.contains(feature)) << feature.toStdString();
}

TEST(HardwareProfiler, AnEmptyRootFallsBackWithoutFailing)
{
    const QString root = qrv::test::testTempDir() + QStringLiteral("/empty-root");
    QDir().mkpath(root);
    const HardwareProfiler profiler(root);
    EXPECT_EQ(profiler.profile().chipFamily, ChipFamily::unknown);
    EXPECT_EQ(profiler.profile().memoryGB, 0);
    EXPECT_EQ(profiler.profile().osVersion, QStringLiteral("0.0.0"));
    EXPECT_FALSE(profiler.profile().supportsLocalModels());
    EXPECT_EQ(profiler.profile().recommendedWhisperModel(), WhisperModel::small);
}

TEST(HardwareProfiler, MemoryIsRoundedToWholeGibibytesHalvesAwayFromZero)
{
    const struct {
        qint64 bytes;
        qint64 gb;
    } rows[] = {
        {8589934592LL, 8},
        {17179869184LL, 16},
        {8589934592LL + 536870912LL, 9},
        {8589934592LL + 536870911LL, 8},
        {0, 0},
    };
    for (const auto& row : rows) {
        MachineFacts facts;
        facts.memoryBytes = row.bytes;
        EXPECT_EQ(HardwareProfiler::detectProfile(facts).memoryGB, row.gb) << row.bytes;
    }
}

TEST(HardwareProfiler, AppleBrandTextsParseIntoFamilyAndTier)
{
    const struct {
        const char* brand;
        bool arm;
        ChipFamily family;
        ChipTier tier;
    } rows[] = {
        {"Apple M1", true, ChipFamily::m1, ChipTier::base},
        {"Apple M3 Max", true, ChipFamily::m3, ChipTier::max},
        {"Apple M2 Ultra", true, ChipFamily::m2, ChipTier::ultra},
        {"Apple M6 Pro", true, ChipFamily::unknown, ChipTier::pro},
        {"Apple M2 Pro  \n", true, ChipFamily::m2, ChipTier::pro},
        {"Apple M4", true, ChipFamily::m4, ChipTier::base},
        {"Apple M4 pro", true, ChipFamily::m4, ChipTier::base},
        {"Apple M10", true, ChipFamily::unknown, ChipTier::base},
        {"Apple Silicon", true, ChipFamily::intel, ChipTier::unknown},
        {"Apple Mx", true, ChipFamily::unknown, ChipTier::unknown},
        {"Apple Mx", false, ChipFamily::intel, ChipTier::unknown},
        {"Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz", false, ChipFamily::intel, ChipTier::unknown},
        {"apple m1", true, ChipFamily::intel, ChipTier::unknown},
    };
    for (const auto& row : rows) {
        const auto [family, tier] = HardwareProfiler::parseChip(QString::fromUtf8(row.brand), row.arm);
        EXPECT_EQ(chipFamilyRawValue(family), chipFamilyRawValue(row.family)) << row.brand;
        EXPECT_EQ(chipTierRawValue(tier), chipTierRawValue(row.tier)) << row.brand;
    }
}

TEST(HardwareProfile, LocalModelSupportFollowsFamilyNameAndMemory)
{
    const auto profile = [](ChipFamily f, const char* name, bool arm, qint64 gb) {
        HardwareProfile p;
        p.chipFamily = f;
        p.chipTier = ChipTier::base;
        p.chipDisplayName = QString::fromUtf8(name);
        p.isAppleSilicon = arm;
        p.memoryGB = gb;
        return p;
    };
    EXPECT_TRUE(profile(ChipFamily::m1, "Apple M1", true, 2).supportsLocalModels());
    EXPECT_FALSE(profile(ChipFamily::intel, "Intel Mac", false, 64).supportsLocalModels());
    EXPECT_TRUE(profile(ChipFamily::unknown, " Apple M10", true, 16).supportsLocalModels());
    EXPECT_FALSE(profile(ChipFamily::unknown, "Apple M10", false, 16).supportsLocalModels());
    EXPECT_FALSE(profile(ChipFamily::unknown, "Apple Silicon", true, 16).supportsLocalModels());
    EXPECT_FALSE(profile(ChipFamily::x86_64_v2, "cpu", false, 64).supportsLocalModels());
    EXPECT_TRUE(profile(ChipFamily::x86_64_v3, "cpu", false, 4).supportsLocalModels());
    EXPECT_FALSE(profile(ChipFamily::x86_64_v4, "cpu", false, 3).supportsLocalModels());
    EXPECT_TRUE(profile(ChipFamily::arm64, "cpu", true, 4).supportsLocalModels());
}

TEST(HardwareProfile, RoundTripsThroughJsonAndRejectsWrongKinds)
{
    HardwareProfile p;
    p.chipFamily = ChipFamily::x86_64_v3;
    p.chipTier = ChipTier::max;
    p.chipDisplayName = QStringLiteral("AMD Ryzen 7");
    p.memoryGB = 32;
    p.coreCount = 16;
    p.isAppleSilicon = false;
    p.osVersion = QStringLiteral("12.0.0");
    const QJsonObject json = p.toJson();
    EXPECT_EQ(json.value(QStringLiteral("chipFamily")).toString(), QStringLiteral("x86-64-v3"));
    EXPECT_EQ(json.value(QStringLiteral("chipTier")).toString(), QStringLiteral("max"));
    const auto back = HardwareProfile::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);

    for (const char* key : {"chipFamily", "memoryGB", "isAppleSilicon"}) {
        QJsonObject broken = json;
        broken.insert(QString::fromLatin1(key), QStringLiteral("nonsense"));
        EXPECT_FALSE(HardwareProfile::fromJson(broken).has_value()) << key;
    }
    QJsonObject fractional = json;
    fractional.insert(QStringLiteral("memoryGB"), 7.5);
    EXPECT_FALSE(HardwareProfile::fromJson(fractional).has_value());
}
