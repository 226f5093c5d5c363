// SPDX-License-Identifier: MIT
#include "core/OpenAIRequest.h"

#include "core/HttpHeaderValue.h"
#include "core/OpenAIApi.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qrv {

namespace {

// See OpenAIReply::retryAfter. A wait past a day says nothing a user can act
// on (a date years ahead, a count of many digits): it is not told.
std::optional<std::chrono::seconds> retryAfterOf(const QNetworkReply& reply)
{
    const QByteArray header = reply.rawHeader("Retry-After");
    const std::optional<QDateTime> sent = HttpHeaderValue::httpDate(QString::fromLatin1(reply.rawHeader("Date")));
    const std::optional<double> seconds =
        HttpHeaderValue::retryAfterDelay(header, sent.value_or(QDateTime::currentDateTimeUtc()));
    constexpr double kLongestWait = 24.0 * 60.0 * 60.0;
    if (!seconds || std::isnan(*seconds) || *seconds <= 0.0 || *seconds > kLongestWait)
        return std::nullopt;
    return std::chrono::seconds(static_cast<qint64>(std::ceil(*seconds)));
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

QNetworkRequest OpenAIRequest::makeRequest(const QString& path, const QString& apiKey, Limits limits)
{
    QNetworkRequest request(QUrl(OpenAIApi::baseUrl() + path));
    // Callers have checked the key with OpenAIApi::isSendableKey.
    request.setRawHeader("Authorization", "Bearer " + apiKey.trimmed().toUtf8());
    // Bodies come as they are, so their caps count the bytes that are read:
    // a compressed answer would be unpacked before it is counted.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A redirect would carry the key to wherever it points, and turn a POST
    // into a GET whose answer is not ours: the 3xx itself is the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (limits.stall.count() > 0)
        request.setTransferTimeout(static_cast<int>(limits.stall.count()));
    return request;
}

OpenAIRequest* OpenAIRequest::postJson(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                                       const QJsonObject& body, Limits limits, Done done)
{
    if (!OpenAIApi::isSendableKey(apiKey))
        return refuseKey(network, limits, std::move(done));
    QNetworkRequest request = makeRequest(path, apiKey, limits);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    return new OpenAIRequest(network, reply, apiKey, limits, std::move(done));
}

OpenAIRequest* OpenAIRequest::postForm(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                                       QHttpMultiPart* form, Limits limits, Done done)
{
    if (!OpenAIApi::isSendableKey(apiKey)) {
        OpenAIRequest* refused = refuseKey(network, limits, std::move(done));
        form->setParent(refused);
        return refused;
    }
    QNetworkRequest request = makeRequest(path, apiKey, limits);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + form->boundary());
    QNetworkReply* reply = network.post(request, form);
    form->setParent(reply);
    return new OpenAIRequest(network, reply, apiKey, limits, std::move(done));
}

OpenAIRequest* OpenAIRequest::get(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                                  Limits limits, Done done)
{
    if (!OpenAIApi::isSendableKey(apiKey))
        return refuseKey(network, limits, std::move(done));
    QNetworkReply* reply = network.get(makeRequest(path, apiKey, limits));
    return new OpenAIRequest(network, reply, apiKey, limits, std::move(done));
}

OpenAIRequest* OpenAIRequest::refuseKey(QNetworkAccessManager& network, Limits limits, Done done)
{
    auto* request = new OpenAIRequest(network, nullptr, QString(), limits, std::move(done));
    // `done` runs later, as it does for every other ending: the caller may
    // still be setting the request up.
    QTimer::singleShot(0, request, [request] {
        OpenAIReply result;
        result.outcome = OpenAIReply::Outcome::TransportFailed;
        result.transportError = QNetworkReply::ProtocolInvalidOperationError;
        result.transportMessage = QStringLiteral(
            "The API key holds a line break, a blank or another character that a key cannot hold; nothing was sent.");
        request->finish(result);
    });
    return request;
}

OpenAIRequest::OpenAIRequest(QNetworkAccessManager& network, QNetworkReply* reply, const QString& apiKey, Limits limits,
                             Done done)
    : QObject(&network), m_reply(reply), m_apiKey(apiKey), m_limits(limits), m_done(std::move(done))
{
    if (!m_reply)
        return;
    // The network layer reads no further ahead than this: a body is taken
    // into memory only as readAvailable reads it, never past its cap. (Qt
    // reads a 401's or 407's body whole before it hands anything over, as it
    // sees whether to authenticate; of that, too, no more than the cap is
    // kept here.)
    m_reply->setReadBufferSize(kReadAheadBytes);
    connect(m_reply, &QNetworkReply::finished, this, &OpenAIRequest::onReplyFinished);
    connect(m_reply, &QNetworkReply::readyRead, this, &OpenAIRequest::readAvailable);
    // A success announced larger than its cap is not waited for. A refusal
    // is read up to its cap all the same: its first bytes tell whether a
    // page answered in the API's place, and which.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status <= 299 && length.isValid() && overCap(length.toLongLong()))
            finishTooLarge();
    });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        OpenAIReply result;
        result.outcome = OpenAIReply::Outcome::TimedOut;
        result.transportError = QNetworkReply::TimeoutError;
        result.transportMessage = QStringLiteral("No complete answer within %1 s; the request was stopped.")
                                      .arg(m_limits.whole.count() / 1000.0, 0, 'f',
                                           m_limits.whole.count() % 1000 ? 1 : 0);
        finish(result);
    });
    m_deadline.start(m_limits.whole);
}

void OpenAIRequest::cancel()
{
    OpenAIReply result;
    result.outcome = OpenAIReply::Outcome::Cancelled;
    finish(result);
}

qint64 OpenAIRequest::cap() const
{
    const QVariant status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    const bool success = status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
    return success ? m_limits.maxAnswerBytes : kMaxErrorBytes;
}

bool OpenAIRequest::overCap(qint64 bytes) const
{
    return bytes > cap();
}

void OpenAIRequest::finishTooLarge()
{
    OpenAIReply result;
    result.outcome = OpenAIReply::Outcome::TooLarge;
    result.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.retryAfter = retryAfterOf(*m_reply);
    result.contentType = m_reply->rawHeader("Content-Type");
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
    // A key's length past the cap: a key the server echoed across the cut is
    // read whole, so it is redacted whole. More than that tells an answer
    // over the cap; the rest is never read: the transfer is aborted.
    const qint64 margin = m_apiKey.trimmed().toUtf8().size();
    const qint64 room = cap() + margin + 1 - m_body.size();
    if (room > 0)
        m_body += m_reply->read(room);
    if (m_body.size() > cap() + margin)
        finishTooLarge();
}

void OpenAIRequest::onReplyFinished()
{
    if (m_ended || !m_reply)
        return;
    readAvailable();
    if (m_ended)
        return;
    if (overCap(m_body.size())) {
        finishTooLarge();
        return;
    }
    OpenAIReply result;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    // A transfer cut off after the status line came is not an answer: its
    // body is incomplete.
    if (status.isValid() && error != QNetworkReply::OperationCanceledError) {
        result.outcome = OpenAIReply::Outcome::Answered;
        result.status = status.toInt();
        result.retryAfter = retryAfterOf(*m_reply);
        result.contentType = m_reply->rawHeader("Content-Type");
        result.body = std::exchange(m_body, {});
        redactKey(result.body);
        if (result.isSuccess() && !isValidUtf8(result.body)) {
            result.outcome = OpenAIReply::Outcome::InvalidText;
            result.body.clear();
            result.transportMessage =
                QStringLiteral("The answer (HTTP status %1) is not valid UTF-8 text.").arg(result.status);
        }
    } else {
        // The network layer ends a stalled transfer as cancelled (or timed
        // out); nothing else cancels it while this request runs.
        const bool stalled = m_limits.stall.count() > 0
                             && (error == QNetworkReply::OperationCanceledError
                                 || error == QNetworkReply::TimeoutError);
        result.outcome = stalled ? OpenAIReply::Outcome::TimedOut : OpenAIReply::Outcome::TransportFailed;
        result.transportError = error;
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

#include "moc_OpenAIRequest.cpp"
