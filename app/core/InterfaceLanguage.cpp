// SPDX-License-Identifier: MIT
#include "core/InterfaceLanguage.h"

namespace qrv {

QString rawValue(InterfaceLanguage language)
{
    switch (language) {
    case InterfaceLanguage::russian:
        return QStringLiteral("ru");
    case InterfaceLanguage::english:
        return QStringLiteral("en");
    case InterfaceLanguage::ukrainian:
        return QStringLiteral("uk");
    }
    return {};
}

std::optional<InterfaceLanguage> interfaceLanguageFromRawValue(QStringView raw)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        if (raw == rawValue(language))
            return language;
    }
    return std::nullopt;
}

QStringList preferredLanguagesFromEnvironment()
{
    QStringList preferred;
    for (const QString& entry : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        preferred.append(entry);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            preferred.append(value);
    }
    return preferred;
}

namespace {

// "uk_UA.UTF-8@euro" → "uk"; "pt-BR" → "pt"; "C" → "c".
QString languageCode(const QString& localeName)
{
    qsizetype end = 0;
    while (end < localeName.size() && localeName.at(end).isLetter())
        ++end;
    return localeName.left(end).toLower();
}

} // namespace

InterfaceLanguage interfaceLanguageForPreferredLanguages(const QStringList& preferred)
{
    for (const QString& entry : preferred) {
        const QString code = languageCode(entry.trimmed());
        if (code == QLatin1String("ru"))
            return InterfaceLanguage::russian;
        if (code == QLatin1String("uk"))
            return InterfaceLanguage::ukrainian;
    }
    return InterfaceLanguage::english;
}

InterfaceLanguage systemDefaultInterfaceLanguage()
{
    return interfaceLanguageForPreferredLanguages(preferredLanguagesFromEnvironment());
}

} // namespace qrv
