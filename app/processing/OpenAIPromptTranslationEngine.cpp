// SPDX-License-Identifier: MIT
#include "processing/OpenAIPromptTranslationEngine.h"

#include "core/OpenAIApi.h"
#include "core/OpenAIRequest.h"
#include "core/TranscriptionError.h"
#include "processing/SystemError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPromise>

#include <memory>

namespace qrv {

OpenAIPromptTranslationEngine::OpenAIPromptTranslationEngine(OpenAIKeyProvider apiKey,
                                                             std::chrono::milliseconds timeout)
    : m_apiKey(std::move(apiKey)), m_timeout(timeout)
{}

QFuture<QString> OpenAIPromptTranslationEngine::translate(const QString& text, RecognitionLanguage, RecognitionLanguage)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();

    const QString key = m_apiKey ? m_apiKey() : QString();
    if (key.isEmpty()) {
        promise->setException(std::make_exception_ptr(TranscriptionError::noAPIKey()));
        promise->finish();
        return future;
    }

    const QJsonObject body{
        {QStringLiteral("model"), QStringLiteral("gpt-4o-mini")},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                {QStringLiteral("content"),
                                 QStringLiteral("You are a translator. Translate the given text to English. Output "
                                                "only the translation, nothing else.")}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), text}}}},
        {QStringLiteral("temperature"), 0.3},
    };
    const bool blankInput = text.trimmed().isEmpty();

    auto* call = OpenAIRequest::postJson(
        m_requests, QStringLiteral("/v1/chat/completions"), key, body,
        // A text the API took twice is billed twice.
        OpenAIRequest::Limits{.whole = m_timeout, .delivery = HttpExchange::Delivery::atMostOnce},
        [promise, key, blankInput](const OpenAIReply& reply) {
            auto fail = [&](auto error) { promise->setException(std::make_exception_ptr(error)); };
            switch (reply.outcome) {
            case OpenAIReply::Outcome::Cancelled:
                promise->future().cancel();
                break;
            case OpenAIReply::Outcome::TimedOut:
                fail(SystemError(SystemError::Kind::timedOut, QStringLiteral("The request timed out.")));
                break;
            case OpenAIReply::Outcome::TransportFailed:
                fail(SystemError(SystemError::Kind::network, reply.transportMessage));
                break;
            case OpenAIReply::Outcome::TooLarge:
            case OpenAIReply::Outcome::InvalidText:
                fail(TranscriptionError::networkError(reply.failureText()));
                break;
            case OpenAIReply::Outcome::Answered: {
                if (!reply.isSuccess()) {
                    fail(TranscriptionError::networkError(OpenAIApi::errorMessage(reply, key)));
                    break;
                }
                bool isJson = false;
                const auto choice = OpenAIApi::firstChoice(reply.body, &isJson);
                const QString translation = choice ? choice->content.trimmed() : QString();
                if (!isJson) {
                    fail(SystemError(SystemError::Kind::invalidJson,
                                     QStringLiteral("The answer of OpenAI is not JSON.")));
                } else if (!choice || (translation.isEmpty() && !blankInput)) {
                    // An answer without a translation is not an empty translation:
                    // the caller can then fall back to the local engine.
                    fail(TranscriptionError::networkError(QStringLiteral("OpenAI returned no translation.")));
                } else {
                    promise->addResult(translation);
                }
                break;
            }
            }
            promise->finish();
        });
    call->cancelWith(future);
    return future;
}

} // namespace qrv
