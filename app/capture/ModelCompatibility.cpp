// SPDX-License-Identifier: MIT
#include "capture/ModelCompatibility.h"

#include "core/LocalizedText.h"
#include "core/Localizer.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <array>

namespace qrv {

namespace {

// One rating per model, in catalogue order: tiny, base, small, medium, largeV3, turbo.
using Row = std::array<ModelCompatibility::Value, 6>;

constexpr auto R = ModelCompatibility::recommended;
constexpr auto W = ModelCompatibility::workable;
constexpr auto N = ModelCompatibility::notRecommended;

struct Key {
    ChipFamily family;
    ChipTier tier;
    friend bool operator==(const Key&, const Key&) = default;
};

size_t qHash(const Key& key, size_t seed = 0)
{
    return ::qHash(int(key.family) * 16 + int(key.tier), seed);
}

const QHash<Key, Row>& chipTable()
{
    static const QHash<Key, Row> table{
        {{ChipFamily::intel, ChipTier::unknown}, {R, R, W, N, N, N}},
        {{ChipFamily::m1, ChipTier::base}, {R, R, R, W, N, W}},
        {{ChipFamily::m1, ChipTier::pro}, {R, R, R, R, W, R}},
        {{ChipFamily::m1, ChipTier::max}, {R, R, R, R, W, R}},
        {{ChipFamily::m1, ChipTier::ultra}, {R, R, R, R, W, R}},
        {{ChipFamily::m2, ChipTier::base}, {R, R, R, W, W, R}},
        {{ChipFamily::m2, ChipTier::pro}, {R, R, R, R, R, R}},
        {{ChipFamily::m2, ChipTier::max}, {R, R, R, R, R, R}},
        {{ChipFamily::m2, ChipTier::ultra}, {R, R, R, R, R, R}},
        {{ChipFamily::m3, ChipTier::base}, {R, R, R, W, W, R}},
        {{ChipFamily::m3, ChipTier::pro}, {R, R, R, R, R, R}},
        {{ChipFamily::m3, ChipTier::max}, {R, R, R, R, R, R}},
        {{ChipFamily::m3, ChipTier::ultra}, {R, R, R, R, R, R}},
        {{ChipFamily::m4, ChipTier::base}, {R, R, R, R, R, R}},
        {{ChipFamily::m4, ChipTier::pro}, {R, R, R, R, R, R}},
        {{ChipFamily::m4, ChipTier::max}, {R, R, R, R, R, R}},
        {{ChipFamily::m4, ChipTier::ultra}, {R, R, R, R, R, R}},
    };
    return table;
}

const QHash<ChipFamily, Row>& familyFallbackTable()
{
    static const QHash<ChipFamily, Row> table{
        {ChipFamily::intel, {R, R, W, N, N, N}},
        {ChipFamily::m5, {R, R, R, R, R, R}},
        {ChipFamily::unknown, {R, R, R, W, W, W}},
    };
    return table;
}

// The Linux CPU classes are rated by tier alone: the encoder runs on the CPU,
// so the number of physical cores decides what keeps up with dictation.
const QHash<ChipTier, Row>& cpuClassTable()
{
    static const QHash<ChipTier, Row> table{
        {ChipTier::base, {R, R, W, N, N, W}},
        {ChipTier::pro, {R, R, R, W, N, W}},
        {ChipTier::max, {R, R, R, R, W, R}},
        {ChipTier::ultra, {R, R, R, R, R, R}},
    };
    return table;
}

ModelCompatibility::Value tableRating(WhisperModel model, const HardwareProfile& profile)
{
    const int column = int(WhisperModel::Value(model));
    if (isCpuClassFamily(profile.chipFamily)) {
        const auto it = cpuClassTable().constFind(profile.chipTier);
        // A CPU class with no tier rates like the smallest machines.
        return (it != cpuClassTable().cend() ? *it : cpuClassTable().value(ChipTier::base))[column];
    }
    if (const auto it = chipTable().constFind(Key{profile.chipFamily, profile.chipTier}); it != chipTable().cend())
        return (*it)[column];
    if (const auto it = familyFallbackTable().constFind(profile.chipFamily); it != familyFallbackTable().cend())
        return (*it)[column];
    return familyFallbackTable().value(ChipFamily::unknown)[column];
}

} // namespace

QString ModelCompatibility::rawValue() const
{
    switch (m_value) {
    case recommended:
        return QStringLiteral("recommended");
    case workable:
        return QStringLiteral("workable");
    case notRecommended:
        return QStringLiteral("notRecommended");
    }
    return {};
}

std::optional<ModelCompatibility> ModelCompatibility::fromRawValue(const QString& raw)
{
    for (const Value value : {recommended, workable, notRecommended}) {
        if (ModelCompatibility(value).rawValue() == raw)
            return ModelCompatibility(value);
    }
    return std::nullopt;
}

ModelCompatibility ModelCompatibility::evaluate(WhisperModel model, const HardwareProfile& profile)
{
    const Value rating = tableRating(model, profile);

    // Memory rules. On Apple chips turbo is exempt (unified memory keeps it
    // comfortable); on the CPU classes it needs as much memory as medium.
    const bool cpuClass = isCpuClassFamily(profile.chipFamily);
    const bool needsEightGB = model == WhisperModel::medium || model == WhisperModel::largeV3
                              || (cpuClass && model == WhisperModel::turbo);
    if (profile.memoryGB < 8 && needsEightGB)
        return notRecommended;
    if (profile.memoryGB == 8 && model == WhisperModel::largeV3)
        return rating == notRecommended ? notRecommended : workable;
    return rating;
}

QString ModelCompatibility::processorName(const HardwareProfile& profile, InterfaceLanguage language)
{
    // The brand text of /proc/cpuinfo carries trademark marks and the clock
    // speed ("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"): the name is the rest.
    static const QRegularExpression noise(QStringLiteral(
                                              "\\((R|TM|tm)\\)|\\bCPU\\b|\\bProcessor\\b|@.*$|\\b\\d+-Core\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString name = profile.chipDisplayName;
    name.remove(noise);
    name = name.simplified();
    return name.isEmpty() ? localizedString(QStringLiteral("model.this_computer"), language) : name;
}

QString ModelCompatibility::machineLabel(const HardwareProfile& profile, InterfaceLanguage language)
{
    const QString name = processorName(profile, language);
    if (profile.memoryGB <= 0)
        return name;
    return localizedString(QStringLiteral("model.machine_with_memory"), language)
        .arg(name, QLocale(qrv::rawValue(language)).toString(profile.memoryGB));
}

QString ModelCompatibility::help(WhisperModel model, const HardwareProfile& profile, InterfaceLanguage language)
{
    const QString machine = machineLabel(profile, language);
    switch (evaluate(model, profile)) {
    case recommended:
        return modelRecommendedForChipText(machine, language);
    case workable:
        return modelWorkableForChipText(machine, language);
    case notRecommended:
        return modelNotRecommendedForChipText(machine, language);
    }
    return QString();
}

} // namespace qrv
