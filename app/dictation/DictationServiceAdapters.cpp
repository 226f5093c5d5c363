// SPDX-License-Identifier: MIT
#include "dictation/DictationServiceAdapters.h"

#include "capture/AudioRecorderError.h"
#include "capture/NetworkTransportError.h"
#include "capture/TranscriptionService.h"
#include "core/TranscriptionError.h"
#include "processing/DictionaryAliasNormalizer.h"
#include "processing/LLMCorrector.h"
#include "processing/PromptTranslationError.h"
#include "processing/TranslationService.h"

#include <QException>
#include <QPointer>

namespace qrv::DictationServiceAdapters {

ServiceFailure failureFrom(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TranscriptionError& e) {
        static const char* types[] = {"network_error", "no_api_key", "model_not_ready", "audio_file_error"};
        return {e.localizedDescription(), QString::fromLatin1(types[int(e.kind())]), false};
    } catch (const AudioRecorderError& e) {
        return {e.description(), QStringLiteral("audio_recorder_error"), false};
    } catch (const NetworkTransportError& e) {
        return {e.localizedDescription(), QStringLiteral("NetworkTransportError"),
                e.code == QNetworkReply::OperationCanceledError && !e.timedOut};
    } catch (const LLMCorrector::CorrectionError& e) {
        return {e.localizedDescription(), QStringLiteral("CorrectionError"), false};
    } catch (const PromptTranslationError& e) {
        return {e.localizedDescription(), QStringLiteral("PromptTranslationError"), false};
    } catch (const QUnhandledException&) {
        return {QStringLiteral("Unexpected error"), QStringLiteral("QUnhandledException"), false};
    } catch (const std::exception& e) {
        return {QString::fromLocal8Bit(e.what()), QStringLiteral("exception"), false};
    } catch (...) {
        return {QStringLiteral("Unexpected error"), QStringLiteral("unknown"), false};
    }
}

void complete(QFuture<QString> future, QObject* context, TextCompletion done)
{
    auto* watcher = new QFutureWatcher<QString>(context);
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        QFuture<QString> finished = watcher->future();
        try {
            finished.waitForFinished(); // rethrows the service's error
            if (finished.isCanceled() || finished.resultCount() == 0) {
                done(TextOutcome::failed(ServiceFailure::cancellation()));
                return;
            }
            done(TextOutcome::success(finished.result()));
        } catch (...) {
            done(TextOutcome::failed(failureFrom(std::current_exception())));
        }
    });
    watcher->setFuture(future);
}

std::function<CancelRequest(TranscriptionEngine, const QString&, const std::optional<QString>&,
                            const std::optional<QString>&, TextCompletion)>
recognizer(std::function<TranscriptionService*(TranscriptionEngine)> serviceFor, QObject* context)
{
    return [serviceFor = std::move(serviceFor), context](TranscriptionEngine engine, const QString& path,
                                                         const std::optional<QString>& language,
                                                         const std::optional<QString>& prompt,
                                                         TextCompletion done) -> CancelRequest {
        TranscriptionService* service = serviceFor(engine);
        if (!service) {
            done(TextOutcome::failed({TranscriptionError::modelNotReady().localizedDescription(),
                                      QStringLiteral("model_not_ready"), false}));
            return {};
        }
        QFuture<QString> future = service->transcribe(path, language, prompt);
        complete(future, context, std::move(done));
        // The back-ends react to the cancelled future: the cloud request is
        // aborted, the on-device decoder stops at its next abort check.
        return [future]() mutable { future.cancel(); };
    };
}

AliasResult applyDictionaryAliases(const QString& text, const QStringList& categories, RecognitionLanguage language)
{
    const DictionaryAliasNormalizer::Result applied = DictionaryAliasNormalizer::apply(text, categories, language);
    AliasResult result{applied.text, {}};
    for (const DictionaryAliasReplacement& replacement : applied.replacements)
        result.replacements.append({replacement.alias, replacement.canonical, int(replacement.count)});
    return result;
}

std::function<void(const QString&, RecognitionLanguage, TextCompletion)> aiFix(LLMCorrector& corrector,
                                                                              QObject* context)
{
    QPointer<LLMCorrector> guard(&corrector);
    return [guard, context](const QString& text, RecognitionLanguage language, TextCompletion done) {
        if (!guard) {
            done(TextOutcome::failed({QStringLiteral("Unavailable"), QStringLiteral("CorrectionError"), false}));
            return;
        }
        complete(guard->correct(text, LLMCorrector::aiFixSystemPrompt(language), LLMCorrector::kAIFixMaxTokens,
                                LLMCorrector::kTimeout),
                 context, std::move(done));
    };
}

std::function<void(const QString&, RecognitionLanguage, const QStringList&, TextCompletion)>
projectCleanUp(LLMCorrector& corrector, QObject* context)
{
    QPointer<LLMCorrector> guard(&corrector);
    return [guard, context](const QString& text, RecognitionLanguage language, const QStringList& paths,
                            TextCompletion done) {
        if (!guard) {
            done(TextOutcome::failed({QStringLiteral("Unavailable"), QStringLiteral("CorrectionError"), false}));
            return;
        }
        complete(guard->cleanUpProjectPrompt(text, language, paths), context, std::move(done));
    };
}

std::function<void(TranslationEngineChoice, const QString&, RecognitionLanguage, TextCompletion)>
translator(TranslationService& service, QObject* context)
{
    return [&service, context](TranslationEngineChoice engine, const QString& text, RecognitionLanguage source,
                               TextCompletion done) {
        PromptTranslationEngine& chosen =
            engine == TranslationEngineChoice::OpenAI ? service.openAIEngine() : service.localEngine();
        complete(chosen.translate(text, source, RecognitionLanguage::english), context, std::move(done));
    };
}

} // namespace qrv::DictationServiceAdapters
