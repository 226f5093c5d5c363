// SPDX-License-Identifier: MIT
#include "core/PluralText.h"

#include "core/Localizer.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

namespace qrv {

namespace {

// One rule set per language, made on first use; ICU's select() is const and
// safe to call from several threads on one object.
const icu::PluralRules* rulesFor(InterfaceLanguage language)
{
    static const auto rules = [] {
        std::array<std::unique_ptr<icu::PluralRules>, kAllInterfaceLanguages.size()> all;
        for (InterfaceLanguage each : kAllInterfaceLanguages) {
            UErrorCode status = U_ZERO_ERROR;
            const QByteArray code = rawValue(each).toLatin1();
            std::unique_ptr<icu::PluralRules> made(icu::PluralRules::forLocale(icu::Locale(code.constData()), status));
            if (U_SUCCESS(status))
                all[static_cast<std::size_t>(each)] = std::move(made);
        }
        return all;
    }();
    return rules[static_cast<std::size_t>(language)].get();
}

PluralCategory categoryFromKeyword(const icu::UnicodeString& keyword)
{
    struct Name {
        const char16_t* name;
        PluralCategory category;
    };
    static const Name names[] = {{u"zero", PluralCategory::zero}, {u"one", PluralCategory::one},
                                 {u"two", PluralCategory::two},   {u"few", PluralCategory::few},
                                 {u"many", PluralCategory::many}, {u"other", PluralCategory::other}};
    for (const Name& name : names) {
        if (keyword == icu::UnicodeString(name.name))
            return name.category;
    }
    return PluralCategory::other;
}

QLocale localeFor(InterfaceLanguage language)
{
    switch (language) {
    case InterfaceLanguage::russian:
        return QLocale(QLocale::Russian, QLocale::Russia);
    case InterfaceLanguage::ukrainian:
        return QLocale(QLocale::Ukrainian, QLocale::Ukraine);
    case InterfaceLanguage::english:
        break;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

PluralCategory pluralCategory(qint64 count, InterfaceLanguage language)
{
    const icu::PluralRules* rules = rulesFor(language);
    if (!rules)
        return count == 1 ? PluralCategory::one : PluralCategory::other;
    return categoryFromKeyword(rules->select(static_cast<double>(count)));
}

QString rawValue(PluralCategory category)
{
    switch (category) {
    case PluralCategory::zero:
        return QStringLiteral("zero");
    case PluralCategory::one:
        return QStringLiteral("one");
    case PluralCategory::two:
        return QStringLiteral("two");
    case PluralCategory::few:
        return QStringLiteral("few");
    case PluralCategory::many:
        return QStringLiteral("many");
    case PluralCategory::other:
        break;
    }
    return QStringLiteral("other");
}

QString pluralText(const QString& key, qint64 count, InterfaceLanguage language)
{
    return pluralText(Localizer::shared(), key, count, language);
}

QString pluralText(const Localizer& localizer, const QString& key, qint64 count, InterfaceLanguage language)
{
    const QString categoryKey = key + QLatin1Char('.') + rawValue(pluralCategory(count, language));
    QString text = localizer.string(categoryKey, language);
    if (text == categoryKey)
        text = localizer.string(key + QStringLiteral(".other"), language);
    // Digit groups are kept on one line: a no-break space between them.
    QString number = localeFor(language).toString(count);
    number.replace(QChar(u' '), QChar(0x00A0));
    number.replace(QChar(0x202F), QChar(0x00A0));
    return text.arg(number);
}

} // namespace qrv
