// SPDX-License-Identifier: MIT
#pragma once

#include "core/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qrv {

// The language in which speech is recognised, or automatic detection.
// The first three cases keep the order and codes of InterfaceLanguage: the
// settings resolve `automatic` to the interface language by that match.
enum class RecognitionLanguage {
    russian,   // "ru"
    english,   // "en"
    ukrainian, // "uk"
    automatic, // "auto"
};

inline constexpr std::array<RecognitionLanguage, 4> kAllRecognitionLanguages{RecognitionLanguage::russian,
                                                                             RecognitionLanguage::english,
                                                                             RecognitionLanguage::ukrainian,
                                                                             RecognitionLanguage::automatic};

QString rawValue(RecognitionLanguage language);

// Exactly "ru", "en", "uk" or "auto", with case; nothing for any other text.
std::optional<RecognitionLanguage> recognitionLanguageFromRawValue(QStringView raw);

// JSON form: the raw value as a string.
QJsonValue toJson(RecognitionLanguage language);

// Reads the JSON form. Anything but one of the four raw-value strings is a
// dataCorrupted error, which fails the record that holds it.
std::optional<RecognitionLanguage> recognitionLanguageFromJson(const QJsonValue& value, DecodingError* error = nullptr);

} // namespace qrv
