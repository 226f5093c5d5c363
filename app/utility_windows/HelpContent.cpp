// SPDX-License-Identifier: MIT
#include "utility_windows/HelpContent.h"

#include "core/Localizer.h"

namespace qrv::HelpContent {

namespace {

constexpr int kMaximumRows = 6;

HelpSectionText section(const char* prefix, InterfaceLanguage language)
{
    const QString keyPrefix = QString::fromLatin1(prefix);
    return {localizedString(keyPrefix + QStringLiteral(".title"), language), rows(keyPrefix, language)};
}

} // namespace

QStringList rows(const QString& keyPrefix, InterfaceLanguage language)
{
    return rows(keyPrefix, language, Localizer::shared());
}

QStringList rows(const QString& keyPrefix, InterfaceLanguage language, const Localizer& localizer)
{
    QStringList result;
    for (int n = 1; n <= kMaximumRows; ++n) {
        const QString text = localizer.string(keyPrefix + QLatin1Char('.') + QString::number(n), language);
        if (!text.startsWith(keyPrefix))
            result.append(text);
    }
    return result;
}

HelpSections sections(InterfaceLanguage language)
{
    HelpSections result;
    for (const char* prefix :
         {"help.quick_start", "help.hotkeys", "help.vocabulary", "help.projects", "help.ai_fix", "help.privacy"})
        result.beforePermissions.push_back(section(prefix, language));
    result.afterPermissions.push_back(section("help.tips", language));
    return result;
}

} // namespace qrv::HelpContent
