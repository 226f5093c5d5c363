// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace qrv {

class WhisperModel;

// The processor family. The Apple chip families keep their stored names; on
// Linux the CPU classes stand beside them: x86-64 micro-architecture levels
// and 64-bit Arm. `intel` is an x86 processor below the x86-64-v2 level.
enum class ChipFamily { intel, m1, m2, m3, m4, m5, unknown, x86_64_v2, x86_64_v3, x86_64_v4, arm64 };

// The tier within a family. For the CPU classes it comes from the number of
// physical cores (base < 4, pro 4-7, max 8-15, ultra >= 16).
enum class ChipTier { base, pro, max, ultra, unknown };

QString chipFamilyRawValue(ChipFamily family);
std::optional<ChipFamily> chipFamilyFromRawValue(const QString& raw);
QString chipTierRawValue(ChipTier tier);
std::optional<ChipTier> chipTierFromRawValue(const QString& raw);

// Whether the family is one of the Linux CPU classes.
bool isCpuClassFamily(ChipFamily family);

// What the app knows about the machine it runs on. Compares field by field;
// stored as a JSON object keyed by the field names.
struct HardwareProfile {
    ChipFamily chipFamily = ChipFamily::unknown;
    ChipTier chipTier = ChipTier::unknown;
    QString chipDisplayName;
    qint64 memoryGB = 0;
    qint64 coreCount = 0;
    // The machine reports the 64-bit Arm capability.
    bool isAppleSilicon = false;
    QString osVersion;

    // Whether the on-device engine and its models are offered.
    bool supportsLocalModels() const;
    // The default model for this machine: the best one rated recommended,
    // else the best one rated workable, else base.
    WhisperModel recommendedWhisperModel() const;

    QJsonObject toJson() const;
    // Nothing when a field is missing or of the wrong kind.
    static std::optional<HardwareProfile> fromJson(const QJsonObject& object);

    friend bool operator==(const HardwareProfile&, const HardwareProfile&) = default;
};

} // namespace qrv
