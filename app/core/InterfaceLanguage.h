// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace qrv {

// The language of the interface. Its raw value is the language code: it
// names the folder of the string tables (":/strings/<code>/") and the locale
// used for formatting. Order and codes match the first three cases of
// RecognitionLanguage; the settings rely on that.
enum class InterfaceLanguage {
    russian,   // "ru"
    english,   // "en", the fallback everywhere
    ukrainian, // "uk"
};

inline constexpr std::array<InterfaceLanguage, 3> kAllInterfaceLanguages{InterfaceLanguage::russian,
                                                                         InterfaceLanguage::english,
                                                                         InterfaceLanguage::ukrainian};

QString rawValue(InterfaceLanguage language);

// Exactly "ru", "en" or "uk"; nothing otherwise.
std::optional<InterfaceLanguage> interfaceLanguageFromRawValue(QStringView raw);

// The user's preferred languages as the environment lists them: the entries
// of LANGUAGE (colon-separated), then LC_ALL, LC_MESSAGES and LANG, empty
// ones left out.
QStringList preferredLanguagesFromEnvironment();

// The first entry whose language code is "ru" or "uk" decides; entries in
// other languages (or without a language, like "C") are passed over; no
// match gives english. "en_US", "ru_RU.UTF-8" gives russian.
InterfaceLanguage interfaceLanguageForPreferredLanguages(const QStringList& preferred);

// The default interface language for this user, read afresh at every call.
InterfaceLanguage systemDefaultInterfaceLanguage();

} // namespace qrv
