// SPDX-License-Identifier: MIT
#include "dictation/AppDictationServices.h"

#include "capture/AudioRecorderError.h"
#include "capture/NetworkTransportError.h"
#include "capture/TranscriptionService.h"
#include "capture/WhisperModel.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/NetworkFailureText.h"
#include "core/OpenAIKeyStorage.h"
#include "core/TranscriptionError.h"
#include "processing/DictionaryAliasNormalizer.h"
#include "processing/LLMCorrector.h"
#include "processing/PromptTranslationError.h"
#include "processing/TranslationService.h"

#include <QException>
#include <QFutureWatcher>

namespace qrv {

AppDictationServices::AppDictationServices(const Backends& backends, QObject* context)
    : m_backends(backends), m_context(context)
{}

namespace {

const QString kUnexpected = QStringLiteral("dictation.error.unexpected");

// Words `failure` as `error` is worded: its sentence, the service's own words
// as the detail, and the key's place when OpenAI refused the key.
void wordAs(ServiceFailure& failure, const TranscriptionError& error)
{
    failure.localizationKey = error.localizationKey();
    failure.localizationArguments = error.localizationArguments();
    failure.serviceDetail = error.detail();
    failure.detailSource = error.detailSource();
    if (error.isKeyRefused())
        failure.remedy = FailureRemedy::checkOpenAIKey;
}

} // namespace

ServiceFailure AppDictationServices::failureFrom(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TranscriptionError& e) {
        QString type;
        switch (e.kind()) {
        case TranscriptionError::Kind::networkError:
        case TranscriptionError::Kind::answerTooLong:
        case TranscriptionError::Kind::answerNotText:
            type = QStringLiteral("network_error");
            break;
        case TranscriptionError::Kind::serviceError:
            // A 5xx is the service's own trouble; any other status keeps the
            // type it always had.
            type = e.isServerError() ? QStringLiteral("server_error") : QStringLiteral("network_error");
            break;
        case TranscriptionError::Kind::noAPIKey:
            type = QStringLiteral("no_api_key");
            break;
        case TranscriptionError::Kind::modelNotReady:
            type = QStringLiteral("model_not_ready");
            break;
        case TranscriptionError::Kind::audioFileError:
            type = QStringLiteral("audio_file_error");
            break;
        }
        ServiceFailure failure{e.localizedDescription(), type, false};
        wordAs(failure, e);
        return failure;
    } catch (const AudioRecorderError& e) {
        return ServiceFailure::withDetail(e.description(), QStringLiteral("audio_recorder_error"), e.localizationKey(),
                                          e.detail());
    } catch (const NetworkTransportError& e) {
        const bool cancelled = e.cancelled;
        if (e.timedOut)
            return {e.localizedDescription(),
                    QStringLiteral("NetworkTransportError"),
                    false,
                    QStringLiteral("transcription.error.timeout"),
                    {}};
        // A failure of a known kind is told in the interface language, with
        // what to do; the network layer's own words stay in the log.
        if (!cancelled && e.failure != NetworkFailure::none)
            return {e.localizedDescription(),
                    QStringLiteral("NetworkTransportError"),
                    false,
                    networkFailureKey(e.failure, NetworkPeer::openAI),
                    {}};
        return {e.localizedDescription(),
                QStringLiteral("NetworkTransportError"),
                cancelled,
                QStringLiteral("transcription.error.network"),
                {e.localizedDescription()}};
    } catch (const LLMCorrector::CorrectionError& e) {
        // A key removed meanwhile says where to add one; OpenAI's refusal and
        // a transport failure are told as a recognition's; an answer
        // without a usable text has no sentence.
        ServiceFailure failure{e.localizedDescription(), QStringLiteral("CorrectionError"), false};
        if (e.kind() == LLMCorrector::CorrectionError::Kind::noAPIKey)
            failure.localizationKey = QStringLiteral("ai_correction_key_required");
        else if (e.refusal())
            wordAs(failure, *e.refusal());
        else if (e.transportFailure() != NetworkFailure::none)
            failure.localizationKey = networkFailureKey(e.transportFailure(), NetworkPeer::openAI);
        return failure;
    } catch (const PromptTranslationError& e) {
        return {e.localizedDescription(), QStringLiteral("PromptTranslationError"), false, e.localizationKey(),
                e.localizationArguments()};
    } catch (const QUnhandledException&) {
        return ServiceFailure::withDetail(QStringLiteral("Unexpected error"), QStringLiteral("QUnhandledException"),
                                          kUnexpected, {});
    } catch (const std::exception& e) {
        // The text of a foreign exception is for the log; the user reads the
        // general one with it as the detail.
        const QString what = QString::fromLocal8Bit(e.what());
        return ServiceFailure::withDetail(what, QStringLiteral("exception"), kUnexpected, what);
    } catch (...) {
        return ServiceFailure::withDetail(QStringLiteral("Unexpected error"), QStringLiteral("unknown"), kUnexpected,
                                          {});
    }
}

void AppDictationServices::complete(QFuture<QString> future, QObject* context, TextCompletion done)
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

CancelRequest AppDictationServices::recognizeWith(TranscriptionService* service, const QString& audioPath,
                                                  const std::optional<QString>& languageCode,
                                                  const std::optional<QString>& prompt, QObject* context,
                                                  TextCompletion done)
{
    if (!service) {
        const TranscriptionError notReady = TranscriptionError::modelNotReady();
        done(TextOutcome::failed({notReady.localizedDescription(), QStringLiteral("model_not_ready"), false,
                                  notReady.localizationKey(), notReady.localizationArguments()}));
        return {};
    }
    QFuture<QString> future = service->transcribe(audioPath, languageCode, prompt);
    complete(future, context, std::move(done));
    // The back-ends react to the cancelled future: the cloud request is
    // aborted, the on-device decoder stops at its next abort check.
    return [future]() mutable { future.cancel(); };
}

CancelRequest AppDictationServices::recognize(TranscriptionEngine engine, const QString& audioPath,
                                              const std::optional<QString>& languageCode,
                                              const std::optional<QString>& prompt, TextCompletion done) const
{
    TranscriptionService& service = engine == TranscriptionEngine::openai ? m_backends.cloudRecognition
                                                                          : m_backends.localRecognition;
    return recognizeWith(&service, audioPath, languageCode, prompt, m_context, std::move(done));
}

// The model named in the settings counts when its folder is complete; a
// download in progress does not.
bool AppDictationServices::isLocalModelInstalled(bool refreshModels) const
{
    if (refreshModels)
        m_backends.localModels.refreshModelStates();
    const auto model = WhisperModel::fromModelName(m_backends.settings.whisperModel());
    return model
           && m_backends.localModels.modelState(model->rawValue()).kind() == LocalWhisperModelState::Kind::installed;
}

std::optional<double> AppDictationServices::localModelDownloadProgress() const
{
    const auto model = WhisperModel::fromModelName(m_backends.settings.whisperModel());
    if (!model)
        return std::nullopt;
    const LocalWhisperModelState state = m_backends.localModels.modelState(model->rawValue());
    if (state.kind() != LocalWhisperModelState::Kind::downloading)
        return std::nullopt;
    return state.progress();
}

bool AppDictationServices::hasOpenAIKey() const
{
    return m_backends.openAIKey.hasUsableKey();
}

AliasResult AppDictationServices::dictionaryAliases(const QString& text, const QStringList& categories,
                                                    RecognitionLanguage language)
{
    const DictionaryAliasNormalizer::Result applied = DictionaryAliasNormalizer::apply(text, categories, language);
    AliasResult result{applied.text, {}};
    for (const DictionaryAliasReplacement& replacement : applied.replacements)
        result.replacements.append({replacement.alias, replacement.canonical, int(replacement.count)});
    return result;
}

AliasResult AppDictationServices::applyDictionaryAliases(const QString& text, const QStringList& categories,
                                                         RecognitionLanguage language) const
{
    return dictionaryAliases(text, categories, language);
}

void AppDictationServices::aiFix(const QString& text, RecognitionLanguage language, TextCompletion done) const
{
    complete(m_backends.corrector.correct(text, LLMCorrector::aiFixSystemPrompt(language),
                                          LLMCorrector::kAIFixMaxTokens, LLMCorrector::kTimeout),
             m_context, std::move(done));
}

bool AppDictationServices::isAcceptableCorrection(const QString& original, const QString& corrected,
                                                  RecognitionLanguage language) const
{
    return LLMCorrector::isAcceptableCorrection(original, corrected, language);
}

void AppDictationServices::cleanUpProjectPrompt(const QString& text, RecognitionLanguage language,
                                                const QStringList& filePaths, TextCompletion done) const
{
    complete(m_backends.corrector.cleanUpProjectPrompt(text, language, filePaths), m_context, std::move(done));
}

void AppDictationServices::translate(TranslationEngineChoice engine, const QString& text, RecognitionLanguage source,
                                     TextCompletion done) const
{
    TranslationService& service = m_backends.translation;
    PromptTranslationEngine& chosen = engine == TranslationEngineChoice::OpenAI ? service.openAIEngine()
                                                                                : service.localEngine();
    complete(chosen.translate(text, source, RecognitionLanguage::english), m_context, std::move(done));
}

} // namespace qrv
