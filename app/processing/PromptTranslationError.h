// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "processing/LocalTranslationModel.h"

#include <QString>
#include <QStringList>

namespace qrv {

// The failures of local translation. The descriptions are fixed English
// texts for the log; the user reads the table text of localizationKey()
// with localizationArguments() in the interface language.
class PromptTranslationError {
public:
    enum class Kind {
        unsupportedLanguage,     // a source language the local models cannot take (automatic)
        unsupportedLanguagePair, // a pair other than Russian or Ukrainian to English
        localModelNotInstalled,  // carries the model's source language and English name
        localRuntimeFailed,      // carries the failure message
        localRuntimeMissing,     // no helper program found
    };

    static PromptTranslationError unsupportedLanguage(RecognitionLanguage language)
    {
        return {Kind::unsupportedLanguage, language, language, {}};
    }
    static PromptTranslationError unsupportedLanguagePair(RecognitionLanguage source, RecognitionLanguage target)
    {
        return {Kind::unsupportedLanguagePair, source, target, {}};
    }
    // The model's English name goes to the log; the user reads the model
    // named in the interface language.
    static PromptTranslationError localModelNotInstalled(LocalTranslationModel model)
    {
        const RecognitionLanguage source = model == LocalTranslationModel::opusMtUkEn ? RecognitionLanguage::ukrainian
                                                                                      : RecognitionLanguage::russian;
        return {Kind::localModelNotInstalled, source, RecognitionLanguage::english, displayName(model)};
    }
    static PromptTranslationError localRuntimeFailed(const QString& message)
    {
        return {Kind::localRuntimeFailed, RecognitionLanguage::automatic, RecognitionLanguage::automatic, message};
    }
    static PromptTranslationError localRuntimeMissing()
    {
        return {Kind::localRuntimeMissing, RecognitionLanguage::automatic, RecognitionLanguage::automatic, {}};
    }

    Kind kind() const { return m_kind; }
    RecognitionLanguage source() const { return m_source; }
    RecognitionLanguage target() const { return m_target; }
    const QString& text() const { return m_text; }

    QString localizedDescription() const;
    // The interface-table key of the failure and its arguments (the language
    // codes, the model's name or the helper's own message).
    QString localizationKey() const;
    QStringList localizationArguments() const;

    friend bool operator==(const PromptTranslationError&, const PromptTranslationError&) = default;

private:
    PromptTranslationError(Kind kind, RecognitionLanguage source, RecognitionLanguage target, const QString& text)
        : m_kind(kind), m_source(source), m_target(target), m_text(text)
    {}

    Kind m_kind;
    RecognitionLanguage m_source;
    RecognitionLanguage m_target;
    QString m_text;
};

} // namespace qrv
