// SPDX-License-Identifier: MIT
#include "capture/HardwareProfile.h"

#include "capture/ModelCompatibility.h"
#include "capture/WhisperModel.h"

#include <QJsonValue>

#include <algorithm>
#include <array>
#include <utility>

namespace qrv {

namespace {

constexpr std::array<std::pair<ChipFamily, const char*>, 11> kFamilies{{
    {ChipFamily::intel, "intel"},
    {ChipFamily::m1, "m1"},
    {ChipFamily::m2, "m2"},
    {ChipFamily::m3, "m3"},
    {ChipFamily::m4, "m4"},
    {ChipFamily::m5, "m5"},
    {ChipFamily::unknown, "unknown"},
    {ChipFamily::x86_64_v2, "x86-64-v2"},
    {ChipFamily::x86_64_v3, "x86-64-v3"},
    {ChipFamily::x86_64_v4, "x86-64-v4"},
    {ChipFamily::arm64, "arm64"},
}};

constexpr std::array<std::pair<ChipTier, const char*>, 5> kTiers{{
    {ChipTier::base, "base"},
    {ChipTier::pro, "pro"},
    {ChipTier::max, "max"},
    {ChipTier::ultra, "ultra"},
    {ChipTier::unknown, "unknown"},
}};

template <typename Enum, std::size_t N>
QString rawOf(const std::array<std::pair<Enum, const char*>, N>& table, Enum value)
{
    for (const auto& [e, raw] : table) {
        if (e == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::pair<Enum, const char*>, N>& table, const QString& raw)
{
    for (const auto& [e, text] : table) {
        if (raw == QLatin1String(text))
            return e;
    }
    return std::nullopt;
}

} // namespace

QString chipFamilyRawValue(ChipFamily family)
{
    return rawOf(kFamilies, family);
}
std::optional<ChipFamily> chipFamilyFromRawValue(const QString& raw)
{
    return fromRaw(kFamilies, raw);
}
QString chipTierRawValue(ChipTier tier)
{
    return rawOf(kTiers, tier);
}
std::optional<ChipTier> chipTierFromRawValue(const QString& raw)
{
    return fromRaw(kTiers, raw);
}

bool isCpuClassFamily(ChipFamily family)
{
    switch (family) {
    case ChipFamily::x86_64_v2:
    case ChipFamily::x86_64_v3:
    case ChipFamily::x86_64_v4:
    case ChipFamily::arm64:
        return true;
    default:
        return false;
    }
}

bool HardwareProfile::supportsLocalModels() const
{
    switch (chipFamily) {
    case ChipFamily::m1:
    case ChipFamily::m2:
    case ChipFamily::m3:
    case ChipFamily::m4:
    case ChipFamily::m5:
        return true;
    case ChipFamily::intel:
        return false;
    case ChipFamily::unknown:
        return isAppleSilicon && chipDisplayName.trimmed().startsWith(QLatin1String("Apple M"));
    case ChipFamily::x86_64_v2:
        return false;
    case ChipFamily::x86_64_v3:
    case ChipFamily::x86_64_v4:
    case ChipFamily::arm64:
        // Below this the encoder of even the small models is too slow to
        // keep up with dictation, and a model plus the app no longer fits.
        return memoryGB >= 4;
    }
    return false;
}

WhisperModel HardwareProfile::recommendedWhisperModel() const
{
    const auto byQuality = WhisperModel::byQualityDescending();
    for (const WhisperModel model : byQuality) {
        if (ModelCompatibility::evaluate(model, *this) == ModelCompatibility::recommended)
            return model;
    }
    for (const WhisperModel model : byQuality) {
        if (ModelCompatibility::evaluate(model, *this) == ModelCompatibility::workable)
            return model;
    }
    return WhisperModel::base;
}

QJsonObject HardwareProfile::toJson() const
{
    return QJsonObject{
        {QStringLiteral("chipFamily"), chipFamilyRawValue(chipFamily)},
        {QStringLiteral("chipTier"), chipTierRawValue(chipTier)},
        {QStringLiteral("chipDisplayName"), chipDisplayName},
        {QStringLiteral("memoryGB"), memoryGB},
        {QStringLiteral("coreCount"), coreCount},
        {QStringLiteral("isAppleSilicon"), isAppleSilicon},
        {QStringLiteral("osVersion"), osVersion},
    };
}

std::optional<HardwareProfile> HardwareProfile::fromJson(const QJsonObject& object)
{
    const QJsonValue family = object.value(QStringLiteral("chipFamily"));
    const QJsonValue tier = object.value(QStringLiteral("chipTier"));
    const QJsonValue name = object.value(QStringLiteral("chipDisplayName"));
    const QJsonValue memory = object.value(QStringLiteral("memoryGB"));
    const QJsonValue cores = object.value(QStringLiteral("coreCount"));
    const QJsonValue arm = object.value(QStringLiteral("isAppleSilicon"));
    const QJsonValue os = object.value(QStringLiteral("osVersion"));
    if (!family.isString() || !tier.isString() || !name.isString() || !memory.isDouble() || !cores.isDouble()
        || !arm.isBool() || !os.isString())
        return std::nullopt;
    const auto isWhole = [](const QJsonValue& v) {
        const double d = v.toDouble();
        return d == double(qint64(d));
    };
    if (!isWhole(memory) || !isWhole(cores))
        return std::nullopt;
    const auto parsedFamily = chipFamilyFromRawValue(family.toString());
    const auto parsedTier = chipTierFromRawValue(tier.toString());
    if (!parsedFamily || !parsedTier)
        return std::nullopt;
    HardwareProfile profile;
    profile.chipFamily = *parsedFamily;
    profile.chipTier = *parsedTier;
    profile.chipDisplayName = name.toString();
    profile.memoryGB = memory.toInteger();
    profile.coreCount = cores.toInteger();
    profile.isAppleSilicon = arm.toBool();
    profile.osVersion = os.toString();
    return profile;
}

} // namespace qrv
