// SPDX-License-Identifier: MIT
#include "processing/OpenAIChatCompletion.h"

#include "core/ServiceEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace qrv {

ChatCompletionCall* ChatCompletionCall::start(QNetworkAccessManager& network, const QString& apiKey,
                                              const QJsonObject& body, std::chrono::milliseconds deadline,
                                              Done done)
{
    QNetworkRequest request(QUrl(OpenAIApi::baseUrl() + QStringLiteral("/v1/chat/completions")));
    request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Nothing of one request outlives it: no cache, no cookies.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    return new ChatCompletionCall(reply, deadline, std::move(done));
}

ChatCompletionCall::ChatCompletionCall(QNetworkReply* reply, std::chrono::milliseconds deadline, Done done)
    : QObject(reply->manager())
    , m_reply(reply)
    , m_done(std::move(done))
{
    // A child of the access manager, as the reply is: when the manager goes,
    // the call goes with it and its caller's future ends cancelled.
    connect(m_reply, &QNetworkReply::finished, this, &ChatCompletionCall::onReplyFinished);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        ChatCompletionReply result;
        result.outcome = ChatCompletionReply::Outcome::TimedOut;
        finish(result);
    });
    m_deadline.start(deadline);
}

void ChatCompletionCall::cancel()
{
    ChatCompletionReply result;
    result.outcome = ChatCompletionReply::Outcome::Cancelled;
    finish(result);
}

void ChatCompletionCall::onReplyFinished()
{
    if (m_ended || !m_reply)
        return;
    ChatCompletionReply result;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && m_reply->error() != QNetworkReply::OperationCanceledError) {
        result.outcome = ChatCompletionReply::Outcome::Answered;
        result.status = status.toInt();
        result.body = m_reply->readAll();
    } else {
        result.outcome = ChatCompletionReply::Outcome::TransportFailed;
        result.transportMessage = m_reply->errorString();
    }
    finish(result);
}

void ChatCompletionCall::finish(ChatCompletionReply reply)
{
    if (m_ended)
        return;
    m_ended = true;
    m_deadline.stop();
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }
    Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(reply);
}

namespace OpenAIApi {

QString baseUrl()
{
    return ServiceEndpoints::openAIBaseUrl();
}

QString redactSecrets(const QString& text, const QString& apiKey)
{
    QString result = text;
    const QString key = apiKey.trimmed();
    if (key.size() >= 8)
        result.replace(key, QStringLiteral("<redacted>"));
    // "sk-..." keys, also in the masked form the API echoes ("sk-ab***yz").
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

} // namespace OpenAIApi
} // namespace qrv
