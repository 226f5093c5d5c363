// SPDX-License-Identifier: MIT
#include "capture/WhisperModel.h"

#include <algorithm>

namespace qrv {

std::array<WhisperModel, 6> WhisperModel::byQualityDescending()
{
    auto models = allCases();
    std::stable_sort(models.begin(), models.end(),
                     [](WhisperModel a, WhisperModel b) { return a.qualityRank() > b.qualityRank(); });
    return models;
}

std::array<WhisperModel, 6> WhisperModel::byQualityAscending()
{
    auto models = allCases();
    std::stable_sort(models.begin(), models.end(),
                     [](WhisperModel a, WhisperModel b) { return a.qualityRank() < b.qualityRank(); });
    return models;
}

std::optional<WhisperModel> WhisperModel::fromRawValue(const QString& raw)
{
    for (const WhisperModel model : allCases()) {
        if (model.rawValue() == raw)
            return model;
    }
    return std::nullopt;
}

std::optional<WhisperModel> WhisperModel::fromModelName(const QString& name)
{
    if (name == QLatin1String("openai_whisper-large-v3-v20240930_turbo")
        || name == QLatin1String("openai_whisper-large-v3-v20240930_turbo_632MB")
        || name == QLatin1String("openai_whisper-large-v3-turbo"))
        return WhisperModel(turbo);
    return fromRawValue(name);
}

QString WhisperModel::rawValue() const
{
    switch (m_value) {
    case tiny:
        return QStringLiteral("openai_whisper-tiny");
    case base:
        return QStringLiteral("openai_whisper-base");
    case small:
        return QStringLiteral("openai_whisper-small");
    case medium:
        return QStringLiteral("openai_whisper-medium");
    case largeV3:
        return QStringLiteral("openai_whisper-large-v3");
    case turbo:
        return QStringLiteral("openai_whisper-large-v3_turbo");
    }
    return {};
}

QString WhisperModel::displayName() const
{
    switch (m_value) {
    case tiny:
        return QStringLiteral("Whisper Tiny");
    case base:
        return QStringLiteral("Whisper Base");
    case small:
        return QStringLiteral("Whisper Small");
    case medium:
        return QStringLiteral("Whisper Medium");
    case largeV3:
        return QStringLiteral("Whisper Large v3");
    case turbo:
        return QStringLiteral("Whisper Turbo");
    }
    return {};
}

qint64 WhisperModel::approximateSizeBytes() const
{
    switch (m_value) {
    case tiny:
        return 75'000'000;
    case base:
        return 150'000'000;
    case small:
        return 500'000'000;
    case medium:
        return 1'500'000'000;
    case largeV3:
        return 3'000'000'000;
    case turbo:
        return 1'500'000'000;
    }
    return 0;
}

int WhisperModel::qualityRank() const
{
    switch (m_value) {
    case tiny:
        return 1;
    case base:
        return 2;
    case small:
        return 3;
    case medium:
        return 4;
    case largeV3:
        return 5;
    case turbo:
        return 4; // the same as medium, on purpose
    }
    return 0;
}

QStringList WhisperModel::localFolderNames() const
{
    switch (m_value) {
    case largeV3:
        return {rawValue(), QStringLiteral("openai_whisper-large-v3-v20240930")};
    case turbo:
        return {rawValue(), QStringLiteral("openai_whisper-large-v3-turbo"),
                QStringLiteral("openai_whisper-large-v3-v20240930_turbo"),
                QStringLiteral("openai_whisper-large-v3-v20240930_turbo_632MB")};
    default:
        return {rawValue()};
    }
}

QString WhisperModel::ggmlFileName() const
{
    switch (m_value) {
    case tiny:
        return QStringLiteral("ggml-tiny.bin");
    case base:
        return QStringLiteral("ggml-base.bin");
    case small:
        return QStringLiteral("ggml-small.bin");
    case medium:
        return QStringLiteral("ggml-medium-q5_0.bin");
    case largeV3:
        return QStringLiteral("ggml-large-v3-q5_0.bin");
    case turbo:
        return QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
    }
    return {};
}

} // namespace qrv
