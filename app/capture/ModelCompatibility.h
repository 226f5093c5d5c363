// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "capture/WhisperModel.h"
#include "core/InterfaceLanguage.h"

#include <QString>

#include <optional>

namespace qrv {

// How well one Whisper model suits one machine.
class ModelCompatibility {
public:
    enum Value { recommended, workable, notRecommended };

    constexpr ModelCompatibility(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<ModelCompatibility> fromRawValue(const QString& raw);

    // The rating of `model` on the machine `profile` describes: the table row
    // of its chip family and tier (Apple chips) or of its tier (Linux CPU
    // classes), a family fallback row, then the memory rules.
    static ModelCompatibility evaluate(WhisperModel model, const HardwareProfile& profile);

    // The machine's processor as people read it ("Intel Core i5-8250U"):
    // the brand without trademark marks and clock, or "this computer" in
    // `language` when the brand is missing.
    static QString processorName(const HardwareProfile& profile, InterfaceLanguage language);
    // The machine as the ratings' tooltips name it in `language`: the
    // processor with its memory when known.
    static QString machineLabel(const HardwareProfile& profile, InterfaceLanguage language);
    // The rating of `model` on that machine as a sentence in `language`.
    static QString help(WhisperModel model, const HardwareProfile& profile, InterfaceLanguage language);

private:
    Value m_value;
};

} // namespace qrv
