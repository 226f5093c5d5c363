// SPDX-License-Identifier: MIT
#include "processing/PromptTranslationError.h"

namespace qrv {

QString PromptTranslationError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::unsupportedLanguage:
        return QStringLiteral("Local translation does not support %1 as a fixed source language.")
            .arg(rawValue(m_source));
    case Kind::unsupportedLanguagePair:
        return QStringLiteral("Local translation does not support %1 \u2192 %2.")
            .arg(rawValue(m_source), rawValue(m_target));
    case Kind::localModelNotInstalled:
        return QStringLiteral("Local translation model is not installed: ") + m_text + QLatin1Char('.');
    case Kind::localRuntimeFailed:
        return QStringLiteral("Local translation failed: ") + m_text;
    case Kind::localRuntimeMissing:
        return QStringLiteral("Local translation runtime is missing. Bundle qrv-translate with the app.");
    }
    return {};
}

QString PromptTranslationError::localizationKey() const
{
    switch (m_kind) {
    case Kind::unsupportedLanguage:
        return QStringLiteral("translation.error.unsupported_language");
    case Kind::unsupportedLanguagePair:
        return QStringLiteral("translation.error.unsupported_pair");
    case Kind::localModelNotInstalled:
        return m_source == RecognitionLanguage::ukrainian
                   ? QStringLiteral("translation.error.model_not_installed.uk_en")
                   : QStringLiteral("translation.error.model_not_installed.ru_en");
    case Kind::localRuntimeFailed:
        return QStringLiteral("translation.error.runtime_failed");
    case Kind::localRuntimeMissing:
        return QStringLiteral("translation.error.runtime_missing");
    }
    return {};
}

QStringList PromptTranslationError::localizationArguments() const
{
    // The language codes stay in the English description: the shown texts
    // name the languages the local models take instead.
    switch (m_kind) {
    case Kind::localRuntimeFailed:
        return {m_text};
    case Kind::unsupportedLanguage:
    case Kind::unsupportedLanguagePair:
    case Kind::localModelNotInstalled:
    case Kind::localRuntimeMissing:
        return {};
    }
    return {};
}

} // namespace qrv
