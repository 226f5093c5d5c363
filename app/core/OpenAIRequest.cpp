// SPDX-License-Identifier: MIT
#include "core/OpenAIRequest.h"

#include "core/OpenAIApi.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace qrv {

QNetworkRequest OpenAIRequest::makeRequest(const QString& path, const QString& apiKey,
                                           std::chrono::milliseconds limit, TimeLimit kind)
{
    QNetworkRequest request(QUrl(OpenAIApi::baseUrl() + path));
    request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (kind == TimeLimit::stalledTransfer)
        request.setTransferTimeout(static_cast<int>(limit.count()));
    return request;
}

OpenAIRequest* OpenAIRequest::postJson(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                                       const QJsonObject& body, std::chrono::milliseconds limit, TimeLimit kind,
                                       Done done)
{
    QNetworkRequest request = makeRequest(path, apiKey, limit, kind);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    return new OpenAIRequest(reply, apiKey, limit, kind, std::move(done));
}

OpenAIRequest* OpenAIRequest::postForm(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                                       QHttpMultiPart* form, std::chrono::milliseconds limit, TimeLimit kind,
                                       Done done)
{
    QNetworkRequest request = makeRequest(path, apiKey, limit, kind);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + form->boundary());
    QNetworkReply* reply = network.post(request, form);
    form->setParent(reply);
    return new OpenAIRequest(reply, apiKey, limit, kind, std::move(done));
}

OpenAIRequest* OpenAIRequest::get(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                                  std::chrono::milliseconds limit, TimeLimit kind, Done done)
{
    QNetworkReply* reply = network.get(makeRequest(path, apiKey, limit, kind));
    return new OpenAIRequest(reply, apiKey, limit, kind, std::move(done));
}

OpenAIRequest::OpenAIRequest(QNetworkReply* reply, const QString& apiKey, std::chrono::milliseconds limit,
                             TimeLimit kind, Done done)
    : QObject(reply->manager())
    , m_reply(reply)
    , m_apiKey(apiKey)
    , m_kind(kind)
    , m_done(std::move(done))
{
    connect(m_reply, &QNetworkReply::finished, this, &OpenAIRequest::onReplyFinished);
    if (m_kind == TimeLimit::wholeExchange) {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            OpenAIReply result;
            result.outcome = OpenAIReply::Outcome::TimedOut;
            finish(result);
        });
        m_deadline.start(limit);
    }
}

void OpenAIRequest::cancel()
{
    OpenAIReply result;
    result.outcome = OpenAIReply::Outcome::Cancelled;
    finish(result);
}

void OpenAIRequest::onReplyFinished()
{
    if (m_ended || !m_reply)
        return;
    OpenAIReply result;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    // A transfer cut off after the status line came is not an answer: its
    // body is incomplete.
    if (status.isValid() && error != QNetworkReply::OperationCanceledError) {
        result.outcome = OpenAIReply::Outcome::Answered;
        result.status = status.toInt();
        result.body = m_reply->readAll();
    } else {
        // The network layer ends a stalled transfer as cancelled (or timed
        // out); nothing else cancels it while this request runs.
        const bool stalled = m_kind == TimeLimit::stalledTransfer
                             && (error == QNetworkReply::OperationCanceledError
                                 || error == QNetworkReply::TimeoutError);
        result.outcome = stalled ? OpenAIReply::Outcome::TimedOut : OpenAIReply::Outcome::TransportFailed;
        result.transportError = error;
        result.transportMessage = OpenAIApi::redactSecrets(m_reply->errorString(), m_apiKey);
    }
    finish(result);
}

void OpenAIRequest::finish(OpenAIReply reply)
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

} // namespace qrv
