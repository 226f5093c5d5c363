// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qrv {

// One model of the fixed catalogue of Whisper models the on-device engine
// runs. Its raw value is the stored identifier (AppSettings.whisperModel).
// Each maps to a multilingual ggml file of the model hub repository
// "ggerganov/whisper.cpp".
class WhisperModel {
public:
    // Catalogue order; also the order of allCases().
    enum Value { tiny, base, small, medium, largeV3, turbo };

    constexpr WhisperModel(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<WhisperModel, 6> allCases() { return {tiny, base, small, medium, largeV3, turbo}; }
    // By quality rank, highest first, ties in catalogue order:
    // largeV3, medium, turbo, small, base, tiny.
    static std::array<WhisperModel, 6> byQualityDescending();
    // By quality rank, lowest first, ties in catalogue order.
    static std::array<WhisperModel, 6> byQualityAscending();

    // Strict reading: raw values only.
    static std::optional<WhisperModel> fromRawValue(const QString& raw);
    // Lenient reading of a stored identifier: also takes the older names of turbo.
    static std::optional<WhisperModel> fromModelName(const QString& name);

    QString rawValue() const;
    int qualityRank() const;
    // The name the interface shows: "Whisper Tiny", ..., "Whisper Large v3".
    QString displayName() const;
    // The approximate size of the download in bytes, as the interface shows it.
    qint64 approximateSizeBytes() const;
    // Folders, inside the model repository folder, where a downloaded copy
    // may lie, in the order they are tried. The first is always the raw value.
    QStringList localFolderNames() const;
    // The ggml file of the model in the hub repository.
    QString ggmlFileName() const;

private:
    Value m_value;
};

} // namespace qrv
