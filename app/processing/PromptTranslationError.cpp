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
        return QStringLiteral("Local translation does not support %1 \u2192 %2.").arg(rawValue(m_source), rawValue(m_target));
    case Kind::localModelNotInstalled:
        return QStringLiteral("Local translation model is not installed: ") + m_text + QLatin1Char('.');
    case Kind::localRuntimeFailed:
        return QStringLiteral("Local translation failed: ") + m_text;
    case Kind::localRuntimeMissing:
        return QStringLiteral("Local translation runtime is missing. Bundle qrv-translate with the app.");
    }
    return {};
}

} // namespace qrv
