// SPDX-License-Identifier: MIT
#include "capture/HardwareProfiler.h"

#include "capture/WhisperEngine.h"
#include "platform/MachineFacts.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qrv {

namespace {

// The value of the first "key : value" line of a /proc/cpuinfo block.
QString cpuInfoField(const QString& cpuInfo, const QString& key)
{
    for (const QString& line : cpuInfo.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The feature names of a /proc/cpuinfo block: "flags" on x86, "Features" on Arm.
QSet<QString> cpuFeatures(const QString& cpuInfo, const QString& field)
{
    const QStringList list = cpuInfoField(cpuInfo, field).split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(list.cbegin(), list.cend());
}

// x86-64 micro-architecture level from the processor's flags, after the
// levels of the x86-64 psABI, each containing the one below. The v3 level
// asks for the instructions the recognition engine's x86 code and compilers
// targeting that level use (AVX, AVX2, FMA, F16C, BMI1/2, MOVBE); the LZCNT
// of the psABI list is left out, as hypervisors often hide its flag ("abm")
// from a processor that has the rest.
ChipFamily x86Class(const QString& cpuInfo)
{
    const QSet<QString> flags = cpuFeatures(cpuInfo, QStringLiteral("flags"));
    const auto hasAll = [&flags](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (!flags.contains(QLatin1String(name)))
                return false;
        }
        return true;
    };
    if (!hasAll({"cx16", "lahf_lm", "popcnt", "sse4_1", "sse4_2", "ssse3"}))
        return ChipFamily::intel;
    if (!hasAll({"avx", "avx2", "bmi1", "bmi2", "f16c", "fma", "movbe"}))
        return ChipFamily::x86_64_v2;
    if (!hasAll({"avx512f", "avx512bw", "avx512cd", "avx512dq", "avx512vl"}))
        return ChipFamily::x86_64_v3;
    return ChipFamily::x86_64_v4;
}

// Physical cores: distinct (physical id, core id) pairs; processors that list
// neither (most Arm kernels) count one core each.
qint64 physicalCoreCount(const QString& cpuInfo)
{
    QSet<QString> cores;
    qint64 processors = 0;
    QString physicalId;
    QString coreId;
    const auto endBlock = [&]() {
        if (!coreId.isEmpty())
            cores.insert(physicalId + u'/' + coreId);
        physicalId.clear();
        coreId.clear();
    };
    for (const QString& line : cpuInfo.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            if (line.trimmed().isEmpty())
                endBlock();
            continue;
        }
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("processor"))
            ++processors;
        else if (key == QLatin1String("physical id"))
            physicalId = value;
        else if (key == QLatin1String("core id"))
            coreId = value;
    }
    endBlock();
    return cores.isEmpty() ? processors : cores.size();
}

ChipTier tierFromPhysicalCores(qint64 cores)
{
    if (cores >= 16)
        return ChipTier::ultra;
    if (cores >= 8)
        return ChipTier::max;
    if (cores >= 4)
        return ChipTier::pro;
    return ChipTier::base;
}

// "major.minor.patch" from a version such as "12", "22.04" or "6.1.0-18-amd64";
// missing parts are 0. Empty when the text does not begin with a number.
QString threePartVersion(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = re.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    QStringList parts;
    for (int group = 1; group <= 3; ++group)
        parts << QString::number(match.captured(group).toLongLong());
    return parts.join(u'.');
}

QString osReleaseField(const QString& osRelease, const QString& key)
{
    for (const QString& line : osRelease.split(u'\n')) {
        if (!line.startsWith(key + u'='))
            continue;
        QString value = line.mid(key.size() + 1).trimmed();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

HardwareProfiler::HardwareProfiler(const QString& root, QObject* parent)
    : HardwareProfiler(root, WhisperEngine::requiredCpuFeatures(), parent)
{}

HardwareProfiler::HardwareProfiler(const QString& root, const QStringList& engineCpuFeatures, QObject* parent)
    : QObject(parent), m_profile(detectProfile(MachineFacts::read(root), engineCpuFeatures))
{}

HardwareProfile HardwareProfiler::detectProfile(const MachineFacts& facts)
{
    return detectProfile(facts, WhisperEngine::requiredCpuFeatures());
}

HardwareProfile HardwareProfiler::detectProfile(const MachineFacts& facts, const QStringList& engineCpuFeatures)
{
    HardwareProfile profile;
    const QString machine = facts.machine;
    const bool isArm64 = machine == QLatin1String("aarch64") || machine == QLatin1String("arm64");
    const bool isX86 = machine == QLatin1String("x86_64") || machine == QLatin1String("amd64");
    profile.isAppleSilicon = isArm64;

    QString brand = cpuInfoField(facts.cpuInfo, QStringLiteral("model name"));
    if (brand.isEmpty())
        brand = cpuInfoField(facts.cpuInfo, QStringLiteral("Hardware"));
    if (brand.trimmed().isEmpty()) {
        if (isArm64)
            brand = QStringLiteral("ARM64 CPU");
        else if (isX86)
            brand = QStringLiteral("x86-64 CPU");
        else
            brand = machine.isEmpty() ? QStringLiteral("Unknown CPU") : machine + QStringLiteral(" CPU");
    }
    profile.chipDisplayName = brand.trimmed();

    // An Apple chip named in the brand text keeps its own family and tier;
    // every other processor is rated by its CPU class and physical cores.
    const auto [family, tier] = parseChip(brand, profile.isAppleSilicon);
    const bool appleChip = profile.chipDisplayName.startsWith(QLatin1String("Apple M")) && family != ChipFamily::intel;
    if (appleChip) {
        profile.chipFamily = family;
        profile.chipTier = tier;
    } else if (isArm64) {
        profile.chipFamily = ChipFamily::arm64;
        profile.chipTier = tierFromPhysicalCores(physicalCoreCount(facts.cpuInfo));
    } else if (isX86) {
        profile.chipFamily = x86Class(facts.cpuInfo);
        profile.chipTier = profile.chipFamily == ChipFamily::intel
                               ? ChipTier::unknown
                               : tierFromPhysicalCores(physicalCoreCount(facts.cpuInfo));
    } else {
        profile.chipFamily = ChipFamily::unknown;
        profile.chipTier = ChipTier::unknown;
    }
    // The engine is built for the machine that compiles it; a processor
    // without one of the instructions that build uses would stop on it, so
    // such a processor is rated below what local models need.
    if ((isX86 || isArm64) && !appleChip && isCpuClassFamily(profile.chipFamily)) {
        const QSet<QString> features = cpuFeatures(facts.cpuInfo,
                                                   isX86 ? QStringLiteral("flags") : QStringLiteral("Features"));
        const bool runsTheEngine = std::all_of(engineCpuFeatures.cbegin(), engineCpuFeatures.cend(),
                                               [&features](const QString& name) { return features.contains(name); });
        if (!runsTheEngine && isX86 && profile.chipFamily != ChipFamily::x86_64_v2) {
            profile.chipFamily = ChipFamily::x86_64_v2;
        } else if (!runsTheEngine && isArm64) {
            profile.chipFamily = ChipFamily::unknown;
            profile.chipTier = ChipTier::unknown;
        }
    }

    profile.memoryGB = std::llround(double(facts.memoryBytes) * std::ldexp(1.0, -30));
    profile.coreCount = facts.onlineCpuCount;

    profile.osVersion = threePartVersion(osReleaseField(facts.osRelease, QStringLiteral("VERSION_ID")));
    if (profile.osVersion.isEmpty())
        profile.osVersion = threePartVersion(facts.kernelRelease);
    if (profile.osVersion.isEmpty())
        profile.osVersion = QStringLiteral("0.0.0");
    return profile;
}

std::pair<ChipFamily, ChipTier> HardwareProfiler::parseChip(const QString& brand, bool isAppleSilicon)
{
    const QString text = brand.trimmed();
    if (!text.startsWith(QLatin1String("Apple M")))
        return {ChipFamily::intel, ChipTier::unknown};

    static const QRegularExpression re(QStringLiteral("^Apple M(\\d+)(?:\\s+(Pro|Max|Ultra))?"));
    const auto match = re.match(text);
    if (!match.hasMatch() || match.capturedStart(1) < 0)
        return {isAppleSilicon ? ChipFamily::unknown : ChipFamily::intel, ChipTier::unknown};

    ChipFamily family = ChipFamily::unknown;
    const QString digits = match.captured(1);
    if (digits == QLatin1String("1"))
        family = ChipFamily::m1;
    else if (digits == QLatin1String("2"))
        family = ChipFamily::m2;
    else if (digits == QLatin1String("3"))
        family = ChipFamily::m3;
    else if (digits == QLatin1String("4"))
        family = ChipFamily::m4;
    else if (digits == QLatin1String("5"))
        family = ChipFamily::m5;

    ChipTier tier = ChipTier::base;
    const QString word = match.captured(2);
    if (word == QLatin1String("Pro"))
        tier = ChipTier::pro;
    else if (word == QLatin1String("Max"))
        tier = ChipTier::max;
    else if (word == QLatin1String("Ultra"))
        tier = ChipTier::ultra;
    return {family, tier};
}

} // namespace qrv

#include "moc_HardwareProfiler.cpp"
