// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/MarkdownFormattingMode.h"
#include "core/ModelStatus.h"

#include <QString>
#include <QtGlobal>

// Texts built from a localised template and one value. Every template takes
// exactly one argument, "%1", filled with QString::arg; a template without a
// placeholder ignores its argument.
namespace qrv {

// "whats_new.title" with the version, trimmed and with "v" in front unless it
// starts with "v" or "V"; a blank version reads "vunknown".
QString whatsNewTitle(const QString& version, InterfaceLanguage language);

// "dictation_will_stop_in" with a number of seconds.
QString dictationWillStopInText(qint64 seconds, InterfaceLanguage language);

// "result_placeholder" with the display name of the toggle hotkey.
QString resultPlaceholderText(const QString& hotkeyName, InterfaceLanguage language);

// "model.downloaded_size" with a formatted size.
QString modelDownloadedSizeText(const QString& size, InterfaceLanguage language);

// The chip notes of a model, by the catalogue's verdict, with the chip's name.
QString modelRecommendedForChipText(const QString& chip, InterfaceLanguage language);
QString modelWorkableForChipText(const QString& chip, InterfaceLanguage language);
QString modelNotRecommendedForChipText(const QString& chip, InterfaceLanguage language);

// "dictionary_language" with a language name.
QString dictionaryLanguageText(const QString& languageName, InterfaceLanguage language);

// A number of aliases with its noun ("42 spoken variants"), from the
// plural family "dictionary_alias_count.<category>".
QString dictionaryAliasCountText(qint64 count, InterfaceLanguage language);

// "markdown_formatting.mode.<raw value>" and the same key + ".short".
QString localizedTitle(MarkdownFormattingMode mode, InterfaceLanguage language);
QString localizedShortTitle(MarkdownFormattingMode mode, InterfaceLanguage language);

// "exclusion_match_mode.<name>" for the raw value of an exclusion rule's
// match mode ("anywhere", "tailOnly", "headOnly", "edgeOnly",
// "fullMatchOnly", "shortResultOnly").
QString exclusionMatchModeTitle(const QString& matchModeRawValue, InterfaceLanguage language);

// The status of an on-device model service in the interface language; a
// failure keeps its detail, trimmed of blanks and tabs at the ends.
QString localizedModelStatus(const ModelStatus& status, InterfaceLanguage language);

// What a failed deletion left, in the interface language, the folder or file
// named whole (the line says only that the cache was not cleared); empty for
// every other status.
QString localizedClearCacheFailure(const ModelStatus& status, InterfaceLanguage language);

// The app's version (QCoreApplication::applicationVersion), or "unknown".
QString appVersionString();

// The app's display name, else its application name, else "Quorvellantis".
QString appDisplayName();

} // namespace qrv
