// SPDX-License-Identifier: MIT
#include "core/RecognitionLanguage.h"

namespace qrv {

QString rawValue(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::russian:
        return QStringLiteral("ru");
    case RecognitionLanguage::english:
        return QStringLiteral("en");
    case RecognitionLanguage::ukrainian:
        return QStringLiteral("uk");
    case RecognitionLanguage::automatic:
        return QStringLiteral("auto");
    }
    return {};
}

std::optional<RecognitionLanguage> recognitionLanguageFromRawValue(QStringView raw)
{
    for (RecognitionLanguage language : kAllRecognitionLanguages) {
        if (raw == rawValue(language))
            return language;
    }
    return std::nullopt;
}

QJsonValue toJson(RecognitionLanguage language)
{
    return rawValue(language);
}

std::optional<RecognitionLanguage> recognitionLanguageFromJson(const QJsonValue& value, DecodingError* error)
{
    if (!value.isString()) {
        if (error != nullptr)
            *error = DecodingError::dataCorrupted(QStringLiteral("A recognition language must be a string."));
        return std::nullopt;
    }
    const auto language = recognitionLanguageFromRawValue(value.toString());
    if (!language && error != nullptr) {
        *error = DecodingError::dataCorrupted(
            QStringLiteral("Cannot initialize RecognitionLanguage from invalid String value %1").arg(value.toString()));
    }
    return language;
}

} // namespace qrv
