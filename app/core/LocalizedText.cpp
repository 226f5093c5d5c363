// SPDX-License-Identifier: MIT
#include "core/LocalizedText.h"

#include "core/Localizer.h"
#include "core/PluralText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVariant>

namespace qrv {

namespace {

bool hasPlaceholder(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%L?1(?![0-9])"));
    return placeholder.match(text).hasMatch();
}

QString format(const QString& key, const QString& argument, InterfaceLanguage language)
{
    const QString text = localizedString(key, language);
    return hasPlaceholder(text) ? text.arg(argument) : text;
}

QString format(const QString& key, qint64 argument, InterfaceLanguage language)
{
    const QString text = localizedString(key, language);
    return hasPlaceholder(text) ? text.arg(argument) : text;
}

} // namespace

QString whatsNewTitle(const QString& version, InterfaceLanguage language)
{
    QString shown = version.trimmed();
    if (shown.isEmpty())
        shown = QStringLiteral("vunknown");
    else if (!shown.startsWith(QLatin1Char('v')) && !shown.startsWith(QLatin1Char('V')))
        shown.prepend(QLatin1Char('v'));
    return format(QStringLiteral("whats_new.title"), shown, language);
}

QString dictationWillStopInText(qint64 seconds, InterfaceLanguage language)
{
    return format(QStringLiteral("dictation_will_stop_in"), seconds, language);
}

QString resultPlaceholderText(const QString& hotkeyName, InterfaceLanguage language)
{
    return format(QStringLiteral("result_placeholder"), hotkeyName, language);
}

QString modelDownloadedSizeText(const QString& size, InterfaceLanguage language)
{
    return format(QStringLiteral("model.downloaded_size"), size, language);
}

QString modelRecommendedForChipText(const QString& chip, InterfaceLanguage language)
{
    return format(QStringLiteral("model_recommended_for_chip"), chip, language);
}

QString modelWorkableForChipText(const QString& chip, InterfaceLanguage language)
{
    return format(QStringLiteral("model_workable_for_chip"), chip, language);
}

QString modelNotRecommendedForChipText(const QString& chip, InterfaceLanguage language)
{
    return format(QStringLiteral("model_not_recommended_for_chip"), chip, language);
}

QString dictionaryLanguageText(const QString& languageName, InterfaceLanguage language)
{
    // Russian and Ukrainian write a language's name in lower case inside a
    // phrase ("Язык: русский"); the tables hold it capitalised for menus.
    QString name = languageName;
    if (language != InterfaceLanguage::english && !name.isEmpty())
        name[0] = name[0].toLower();
    return format(QStringLiteral("dictionary_language"), name, language);
}

QString dictionaryAliasCountText(qint64 count, InterfaceLanguage language)
{
    return pluralText(QStringLiteral("dictionary_alias_count"), count, language);
}

QString localizedTitle(MarkdownFormattingMode mode, InterfaceLanguage language)
{
    return localizedString(QStringLiteral("markdown_formatting.mode.") + rawValue(mode), language);
}

QString localizedShortTitle(MarkdownFormattingMode mode, InterfaceLanguage language)
{
    return localizedString(QStringLiteral("markdown_formatting.mode.") + rawValue(mode) + QStringLiteral(".short"),
                           language);
}

QString exclusionMatchModeTitle(const QString& matchModeRawValue, InterfaceLanguage language)
{
    return localizedString(QStringLiteral("exclusion_match_mode.") + matchModeRawValue, language);
}

QString localizedModelStatus(const ModelStatus& status, InterfaceLanguage language)
{
    using Kind = ModelStatus::Kind;
    switch (status.kind) {
    case Kind::notInitialized:
        return localizedString(QStringLiteral("whisper.status.not_initialized"), language);
    case Kind::downloading:
        return localizedString(QStringLiteral("whisper.status.downloading"), language);
    case Kind::installed:
        return localizedString(QStringLiteral("whisper.status.installed"), language);
    case Kind::cacheCorrupted:
        return localizedString(QStringLiteral("whisper.status.download_error"), language);
    case Kind::clearCacheFailed:
        return localizedString(QStringLiteral("whisper.status.failed_clear_cache"), language);
    case Kind::failed:
        break;
    }
    // Blanks and tabs are trimmed from the detail; line ends stay.
    const QString& detail = status.detail;
    qsizetype start = 0;
    while (start < detail.size() && (detail.at(start) == QLatin1Char(' ') || detail.at(start) == QLatin1Char('\t')))
        ++start;
    qsizetype end = detail.size();
    while (end > start && (detail.at(end - 1) == QLatin1Char(' ') || detail.at(end - 1) == QLatin1Char('\t')))
        --end;
    return format(QStringLiteral("whisper.status.error"), detail.mid(start, end - start), language);
}

QString localizedClearCacheFailure(const ModelStatus& status, InterfaceLanguage language)
{
    if (status.kind != ModelStatus::Kind::clearCacheFailed || status.detail.isEmpty())
        return {};
    return format(QStringLiteral("whisper.status.could_not_remove"), status.detail, language);
}

QString appVersionString()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

QString appDisplayName()
{
    // The display name is a property of the GUI application object; read it
    // by name so this library needs no GUI module.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        const QVariant displayName = app->property("applicationDisplayName");
        if (displayName.typeId() == QMetaType::QString && !displayName.toString().isEmpty())
            return displayName.toString();
    }
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Quorvellantis") : name;
}

} // namespace qrv
