// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationServices.h"

#include <QFuture>

#include <exception>

class QObject;

namespace qrv {

class AppSettings;
class LLMCorrector;
class OpenAIKeyStorage;
class TranscriptionService;
class TranslationService;
class WhisperModelStore;

// The dictation's services over the app's own: cloud or on-device
// recognition, the on-device model store, the stored OpenAI key, the term
// dictionaries, the AI correction client and the translation engines. The
// dictation wiring owns one; everything handed in outlives it. Used on the
// main thread; completions come back on it through `context`.
class AppDictationServices final : public DictationServices {
public:
    struct Backends {
        TranscriptionService& cloudRecognition;
        TranscriptionService& localRecognition;
        WhisperModelStore& localModels;
        const AppSettings& settings;
        const OpenAIKeyStorage& openAIKey;
        LLMCorrector& corrector;
        TranslationService& translation;
    };

    // `context` owns the watchers of outstanding requests; a request still
    // running when it goes away never answers.
    AppDictationServices(const Backends& backends, QObject* context);

    CancelRequest recognize(TranscriptionEngine engine, const QString& audioPath,
                            const std::optional<QString>& languageCode, const std::optional<QString>& prompt,
                            TextCompletion done) const override;
    bool isLocalModelInstalled(bool refreshModels) const override;
    std::optional<double> localModelDownloadProgress() const override;
    bool hasOpenAIKey() const override;
    AliasResult applyDictionaryAliases(const QString& text, const QStringList& categories,
                                       RecognitionLanguage language) const override;
    void aiFix(const QString& text, RecognitionLanguage language, TextCompletion done) const override;
    bool isAcceptableCorrection(const QString& original, const QString& corrected,
                                RecognitionLanguage language) const override;
    void cleanUpProjectPrompt(const QString& text, RecognitionLanguage language, const QStringList& filePaths,
                              TextCompletion done) const override;
    void translate(TranslationEngineChoice engine, const QString& text, RecognitionLanguage source,
                   TextCompletion done) const override;

    // The pieces the implementation is made of, for tests and benchmarks
    // that put a real service beside fakes.
    //
    // Recognition of a recording by one back-end (none: the model is not
    // ready); the returned handle cancels the back-end's future.
    static CancelRequest recognizeWith(TranscriptionService* service, const QString& audioPath,
                                       const std::optional<QString>& languageCode, const std::optional<QString>& prompt,
                                       QObject* context, TextCompletion done);
    // The term dictionaries of the processing library.
    static AliasResult dictionaryAliases(const QString& text, const QStringList& categories,
                                         RecognitionLanguage language);
    // Calls `done` on the main thread (in `context`) when the future of a
    // text request (the corrector's, a translation's) finishes, with its
    // text or its failure as the user is told it.
    static void complete(QFuture<QString> future, QObject* context, TextCompletion done);

private:
    // The failure a service's error stands for: its text for the user, its
    // analytics error type, and whether it was a cancellation.
    static ServiceFailure failureFrom(std::exception_ptr error);

    Backends m_backends;
    QObject* m_context;
};

} // namespace qrv
