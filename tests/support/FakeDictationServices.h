// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationServices.h"

#include <functional>

namespace qrv::test {

// The dictation's services as each test wants them: every call goes to the
// handler of the same name the test sets. A call without a handler answers
// as a service that is not there would: no key, no installed model, text
// unchanged by the dictionaries, a correction is acceptable, and
// recognition, AI fix, prompt clean-up and translation fail.
class FakeDictationServices final : public DictationServices {
public:
    std::function<CancelRequest(TranscriptionEngine, const QString& audioPath,
                                const std::optional<QString>& languageCode, const std::optional<QString>& prompt,
                                TextCompletion)>
        onRecognize;
    std::function<bool(bool refreshModels)> onIsLocalModelInstalled;
    std::function<std::optional<double>()> onLocalModelDownloadProgress;
    std::function<bool()> onHasOpenAIKey;
    std::function<AliasResult(const QString& text, const QStringList& categories, RecognitionLanguage)>
        onApplyDictionaryAliases;
    std::function<void(const QString& text, RecognitionLanguage, TextCompletion)> onAIFix;
    std::function<bool(const QString& original, const QString& corrected, RecognitionLanguage)>
        onIsAcceptableCorrection;
    std::function<void(const QString& text, RecognitionLanguage, const QStringList& filePaths, TextCompletion)>
        onCleanUpProjectPrompt;
    std::function<void(TranslationEngineChoice, const QString& text, RecognitionLanguage source, TextCompletion)>
        onTranslate;

    CancelRequest recognize(TranscriptionEngine engine, const QString& audioPath,
                            const std::optional<QString>& languageCode, const std::optional<QString>& prompt,
                            TextCompletion done) const override
    {
        if (!onRecognize) {
            done(TextOutcome::failed(unavailable(QStringLiteral("RecognitionUnavailable"))));
            return {};
        }
        return onRecognize(engine, audioPath, languageCode, prompt, std::move(done));
    }
    bool isLocalModelInstalled(bool refreshModels) const override
    {
        return onIsLocalModelInstalled && onIsLocalModelInstalled(refreshModels);
    }
    std::optional<double> localModelDownloadProgress() const override
    {
        return onLocalModelDownloadProgress ? onLocalModelDownloadProgress() : std::nullopt;
    }
    bool hasOpenAIKey() const override { return onHasOpenAIKey && onHasOpenAIKey(); }
    AliasResult applyDictionaryAliases(const QString& text, const QStringList& categories,
                                       RecognitionLanguage language) const override
    {
        if (!onApplyDictionaryAliases)
            return {text, {}};
        return onApplyDictionaryAliases(text, categories, language);
    }
    void aiFix(const QString& text, RecognitionLanguage language, TextCompletion done) const override
    {
        if (!onAIFix) {
            done(TextOutcome::failed(unavailable(QStringLiteral("CorrectionError"))));
            return;
        }
        onAIFix(text, language, std::move(done));
    }
    bool isAcceptableCorrection(const QString& original, const QString& corrected,
                                RecognitionLanguage language) const override
    {
        return !onIsAcceptableCorrection || onIsAcceptableCorrection(original, corrected, language);
    }
    void cleanUpProjectPrompt(const QString& text, RecognitionLanguage language, const QStringList& filePaths,
                              TextCompletion done) const override
    {
        if (!onCleanUpProjectPrompt) {
            done(TextOutcome::failed(unavailable(QStringLiteral("CorrectionError"))));
            return;
        }
        onCleanUpProjectPrompt(text, language, filePaths, std::move(done));
    }
    void translate(TranslationEngineChoice engine, const QString& text, RecognitionLanguage source,
                   TextCompletion done) const override
    {
        if (!onTranslate) {
            done(TextOutcome::failed(unavailable(QStringLiteral("TranslationUnavailable"))));
            return;
        }
        onTranslate(engine, text, source, std::move(done));
    }

private:
    static ServiceFailure unavailable(const QString& type) { return {QStringLiteral("Unavailable"), type, false}; }
};

} // namespace qrv::test
