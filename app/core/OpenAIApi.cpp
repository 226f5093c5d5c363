// SPDX-License-Identifier: MIT
#include "core/OpenAIApi.h"

#include "core/HttpHeaderValue.h"
#include "core/OpenAIRequest.h"
#include "core/ServiceEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace qrv::OpenAIApi {

QString baseUrl()
{
    return ServiceEndpoints::openAIBaseUrl();
}

bool isSendableKey(const QString& key)
{
    return HttpHeaderValue::isOpaqueWord(key.trimmed());
}

QString redactSecrets(const QString& text, const QString& apiKey)
{
    constexpr qsizetype kShortestRedactedKey = 6;
    QString result = text;
    const QString key = apiKey.trimmed();
    if (key.size() >= kShortestRedactedKey)
        result.replace(key, QStringLiteral("<redacted>"));
    static const QRegularExpression keyLike(QStringLiteral("\\bsk-[A-Za-z0-9_\\-*]{3,}"));
    static const QRegularExpression bearer(QStringLiteral("(?i)\\bbearer\\s+\\S+"));
    result.replace(keyLike, QStringLiteral("<redacted>"));
    result.replace(bearer, QStringLiteral("Bearer <redacted>"));
    return result;
}

QString errorMessage(int status, const QByteArray& body, const QString& apiKey)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue message = doc.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
    if (message.isString() && !message.toString().trimmed().isEmpty())
        return redactSecrets(message.toString().trimmed(), apiKey);
    if (status >= 300 && status <= 399)
        return QStringLiteral("OpenAI answered with a redirect (HTTP status %1), which is not followed.").arg(status);
    return QStringLiteral("OpenAI request failed with HTTP status %1.").arg(status);
}

std::optional<FirstChoice> firstChoice(const QByteArray& body, bool* isJson)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (isJson)
        *isJson = parseError.error == QJsonParseError::NoError;
    const QJsonValue choices = doc.object().value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue first = choices.toArray().first();
    const QJsonValue message = first.toObject().value(QStringLiteral("message"));
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (!first.isObject() || !message.isObject() || !content.isString())
        return std::nullopt;
    FirstChoice choice;
    choice.content = content.toString();
    choice.finishReason = first.toObject().value(QStringLiteral("finish_reason")).toString();
    return choice;
}

QFuture<OpenAIKeyValidationResult> validateKey(const QString& key, std::chrono::milliseconds timeout)
{
    auto promise = std::make_shared<QPromise<OpenAIKeyValidationResult>>();
    QFuture<OpenAIKeyValidationResult> future = promise->future();
    promise->start();
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || !isSendableKey(trimmed)) {
        promise->addResult(OpenAIKeyValidationResult::invalid);
        promise->finish();
        return future;
    }

    // A manager of its own for each check: nothing is shared with, or kept
    // for, other requests.
    auto* network = new QNetworkAccessManager();
    OpenAIRequest* request = OpenAIRequest::get(
        *network, QStringLiteral("/v1/models"), trimmed,
        OpenAIRequest::Limits{std::max(kKeyCheckDeadline, timeout), timeout},
        [network, promise](const OpenAIReply& reply) {
            OpenAIKeyValidationResult result = OpenAIKeyValidationResult::failed;
            if (reply.isSuccess())
                result = OpenAIKeyValidationResult::valid;
            else if (reply.outcome == OpenAIReply::Outcome::Answered && (reply.status == 401 || reply.status == 403))
                result = OpenAIKeyValidationResult::invalid;
            promise->addResult(result);
            promise->finish();
            network->deleteLater();
        });
    request->cancelWith(future);
    return future;
}

} // namespace qrv::OpenAIApi
