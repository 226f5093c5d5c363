// SPDX-License-Identifier: MIT
#include "core/OpenAIRequest.h"

#include "core/OpenAIApi.h"
#include "net/HttpExchange.h"
#include "net/HttpHeaderValue.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qrv {

namespace {

// See OpenAIReply::retryAfter.
std::optional<std::chrono::seconds> retryAfterOf(const HttpExchange& reply)
{
    return HttpHeaderValue::retryAfterWait(reply.header("Retry-After"), reply.header("Date"),
                                           QDateTime::currentDateTimeUtc());
}

bool isValidUtf8(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(body);
    return !decoder.hasError();
}

QString sizeText(qint64 bytes)
{
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 KB").arg(bytes / 1024);
}

} // namespace

QString OpenAIReply::failureText() const
{
    switch (outcome) {
    case Outcome::Answered:
        return {};
    case Outcome::Cancelled:
        return QStringLiteral("The request was cancelled.");
    case Outcome::TransportFailed:
    case Outcome::TimedOut:
    case Outcome::TooLarge:
    case Outcome::InvalidText:
        return transportMessage;
    }
    return {};
}

OpenAIRequest* OpenAIRequest::start(QObject& owner, const QByteArray& method, const QString& path,
                                    const QString& apiKey, const QByteArray& contentType,
                                    std::variant<HttpBody, HttpForm> body, Limits limits, Done done)
{
    auto* request = new OpenAIRequest(owner, apiKey, limits, std::move(done));
    if (!OpenAIApi::isSendableKey(apiKey)) {
        request->refuseKey();
        return request;
    }
    QList<HttpExchange::Header> headers{
        {"Authorization", "Bearer " + apiKey.trimmed().toUtf8()},
        {"User-Agent",
         (QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion()).toUtf8()},
    };
    if (!contentType.isEmpty())
        headers.append({"Content-Type", contentType});
    // Nothing of the exchange is kept: no cache, no cookies. A redirect would
    // carry the key to wherever it points, and turn a POST into a GET whose
    // answer is not ours: the 3xx itself is the answer.
    HttpBody* plain = std::get_if<HttpBody>(&body);
    auto* exchange = new HttpExchange(method, QUrl(OpenAIApi::baseUrl() + path), std::move(headers),
                                      plain ? std::move(*plain) : HttpBody(), request);
    if (HttpForm* form = std::get_if<HttpForm>(&body))
        exchange->setForm(std::move(*form));
    exchange->setStallLimit(limits.stall);
    exchange->setDeadline(limits.whole);
    exchange->setDelivery(limits.delivery);
    exchange->setSession(limits.ownConnection ? HttpExchange::Session::ownConnection : HttpExchange::Session::shared);
    // No body is read past its cap (and the key's length, see margin()):
    // the transfer ends there, whatever the status.
    exchange->setBodyCap(limits.maxAnswerBytes + request->margin(), kMaxErrorBytes + request->margin());
    request->m_reply = exchange;
    connect(exchange, &HttpExchange::finished, request, &OpenAIRequest::onReplyFinished);
    connect(exchange, &HttpExchange::readyRead, request, &OpenAIRequest::readAvailable);
    // A success announced larger than its cap is not waited for. A refusal
    // is read up to its cap all the same: its first bytes tell whether a
    // page answered in the API's place, and which.
    connect(exchange, &HttpExchange::headReceived, request, [request] {
        const int status = request->m_reply->status();
        bool announced = false;
        const qint64 length = request->m_reply->header("Content-Length").toLongLong(&announced);
        if (status >= 200 && status <= 299 && announced && request->overCap(length))
            request->finishTooLarge();
    });
    exchange->start();
    return request;
}

OpenAIRequest* OpenAIRequest::postJson(QObject& owner, const QString& path, const QString& apiKey,
                                       const QJsonObject& body, Limits limits, Done done)
{
    HttpBody json;
    json.append(QJsonDocument(body).toJson(QJsonDocument::Compact));
    return start(owner, "POST", path, apiKey, "application/json", std::move(json), limits, std::move(done));
}

OpenAIRequest* OpenAIRequest::postForm(QObject& owner, const QString& path, const QString& apiKey, HttpForm form,
                                       Limits limits, Done done)
{
    return start(owner, "POST", path, apiKey, {}, std::move(form), limits, std::move(done));
}

OpenAIRequest* OpenAIRequest::get(QObject& owner, const QString& path, const QString& apiKey, Limits limits, Done done)
{
    return start(owner, "GET", path, apiKey, {}, HttpBody(), limits, std::move(done));
}

void OpenAIRequest::refuseKey()
{
    // `done` runs later, as it does for every other ending: the caller may
    // still be setting the request up.
    QTimer::singleShot(0, this, [this] {
        OpenAIReply result;
        result.outcome = OpenAIReply::Outcome::TransportFailed;
        result.failure = NetworkFailure::requestUnsendable;
        result.transportMessage = QStringLiteral(
            "The API key holds a line break, a blank or another character that a key cannot hold; nothing was sent.");
        finish(result);
    });
}

OpenAIRequest::OpenAIRequest(QObject& owner, const QString& apiKey, Limits limits, Done done)
    : QObject(&owner), m_apiKey(apiKey), m_limits(limits), m_done(std::move(done))
{}

void OpenAIRequest::cancel()
{
    OpenAIReply result;
    result.outcome = OpenAIReply::Outcome::Cancelled;
    finish(result);
}

qint64 OpenAIRequest::cap() const
{
    const int status = m_reply ? m_reply->status() : 0;
    const bool success = status >= 200 && status <= 299;
    return success ? m_limits.maxAnswerBytes : kMaxErrorBytes;
}

qint64 OpenAIRequest::margin() const
{
    return m_apiKey.trimmed().toUtf8().size();
}

bool OpenAIRequest::overCap(qint64 bytes) const
{
    return bytes > cap();
}

void OpenAIRequest::finishTooLarge()
{
    OpenAIReply result;
    result.outcome = OpenAIReply::Outcome::TooLarge;
    result.status = m_reply->status();
    result.retryAfter = retryAfterOf(*m_reply);
    result.contentType = m_reply->header("Content-Type");
    const bool success = result.status >= 200 && result.status <= 299;
    if (!success) {
        // The key is redacted before the cut, so no part of it is left at the end.
        result.head = m_body;
        redactKey(result.head);
        result.head.truncate(kMaxErrorBytes);
    }
    result.transportMessage = QStringLiteral("The answer (HTTP status %1) is larger than %2 and was not read.")
                                  .arg(result.status)
                                  .arg(sizeText(success ? m_limits.maxAnswerBytes : kMaxErrorBytes));
    m_body.clear();
    finish(result);
}

void OpenAIRequest::readAvailable()
{
    if (m_ended || !m_reply)
        return;
    // The exchange holds no more than the cap and the margin.
    m_body += m_reply->read(m_reply->bytesAvailable());
}

void OpenAIRequest::onReplyFinished()
{
    if (m_ended || !m_reply)
        return;
    readAvailable();
    if (m_ended)
        return;
    if (m_reply->exceeded() || overCap(m_body.size())) {
        finishTooLarge();
        return;
    }
    OpenAIReply result;
    const int status = m_reply->status();
    const bool success = status >= 200 && status <= 299;
    const bool stalled = m_reply->failure() == NetworkFailure::timedOut;
    // A success cut off is no answer: its body is incomplete, and a part of a
    // transcript is not the transcript. A refusal cut off is told by what
    // came of it: its first bytes show whose it is.
    if (status > 0 && !stalled && (m_reply->failure() == NetworkFailure::none || !success)) {
        result.outcome = OpenAIReply::Outcome::Answered;
        result.status = status;
        result.retryAfter = retryAfterOf(*m_reply);
        result.contentType = m_reply->header("Content-Type");
        result.body = std::exchange(m_body, {});
        redactKey(result.body);
        if (result.isSuccess() && !isValidUtf8(result.body)) {
            result.outcome = OpenAIReply::Outcome::InvalidText;
            result.body.clear();
            result.transportMessage =
                QStringLiteral("The answer (HTTP status %1) is not valid UTF-8 text.").arg(result.status);
        }
    } else {
        result.outcome = stalled ? OpenAIReply::Outcome::TimedOut : OpenAIReply::Outcome::TransportFailed;
        result.failure = m_reply->failure();
        result.transportMessage = OpenAIApi::redactSecrets(m_reply->errorString(), m_apiKey);
    }
    finish(result);
}

void OpenAIRequest::redactKey(QByteArray& bytes) const
{
    // The key never comes back into the app through an answer that echoes it
    // (it would land in the history or on the screen).
    const QByteArray key = m_apiKey.trimmed().toUtf8();
    if (key.size() >= 6)
        bytes.replace(key, QByteArrayLiteral("<redacted>"));
}

void OpenAIRequest::finish(OpenAIReply reply)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
    Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(reply);
}

} // namespace qrv

#include "moc_OpenAIRequest.cpp"
