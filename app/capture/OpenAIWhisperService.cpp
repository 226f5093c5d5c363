// SPDX-License-Identifier: MIT
#include "capture/OpenAIWhisperService.h"

#include "capture/CaptureLog.h"
#include "capture/NetworkTransportError.h"
#include "core/ServiceEndpoints.h"
#include "core/TranscriptionError.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringDecoder>
#include <QUuid>

#include <memory>

namespace qrv {

namespace {

template <typename T, typename E>
QFuture<T> failedFuture(const E& error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return future;
}

void addTextPart(QHttpMultiPart* multiPart, const QByteArray& name, const QString& value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\"");
    part.setBody(value.toUtf8());
    multiPart->append(part);
}

// The body as UTF-8 text; nothing when it is not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A server that echoes the key back (some proxies do) must not carry it into
// an error text that is shown, logged or sent with a feedback report.
QString withoutKey(QString text, const QString& key)
{
    constexpr qsizetype kShortestRedactedKey = 6;
    if (key.size() >= kShortestRedactedKey)
        text.replace(key, QStringLiteral("<redacted>"));
    return text;
}

} // namespace

OpenAIWhisperService::OpenAIWhisperService(KeyProvider apiKey, std::chrono::milliseconds requestTimeout,
                                           QObject* parent)
    : QObject(parent)
    , m_apiKey(std::move(apiKey))
    , m_requestTimeout(requestTimeout)
    , m_network(new QNetworkAccessManager(this))
{
}

OpenAIWhisperService::~OpenAIWhisperService() = default;

QString OpenAIWhisperService::baseUrl()
{
    return ServiceEndpoints::openAIBaseUrl();
}

QFuture<QString> OpenAIWhisperService::transcribe(const QString& audioPath, const std::optional<QString>& language,
                                                  const std::optional<QString>& prompt)
{
    const QString key = m_apiKey ? m_apiKey() : QString();
    if (key.isEmpty())
        return failedFuture<QString>(TranscriptionError::noAPIKey());

    // The file is streamed into the request, not read into memory first.
    auto file = std::make_unique<QFile>(audioPath);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(lcCapture) << "Recognition: the audio file cannot be read:" << audioPath << file->errorString();
        return failedFuture<QString>(TranscriptionError::audioFileError());
    }

    const QByteArray boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->setBoundary(boundary);
    addTextPart(multiPart, "model", QStringLiteral("whisper-1"));
    if (language)
        addTextPart(multiPart, "language", *language);
    if (prompt && !prompt->isEmpty())
        addTextPart(multiPart, "prompt", *prompt);
    addTextPart(multiPart, "response_format", QStringLiteral("text"));

    QString fileName = QFileInfo(audioPath).fileName();
    if (fileName.isEmpty())
        fileName = QStringLiteral("audio.wav");
    const QByteArray mediaType = QFileInfo(audioPath).suffix().toLower() == QLatin1String("wav")
                                     ? QByteArrayLiteral("audio/wav")
                                     : QByteArrayLiteral("audio/m4a");
    QHttpPart filePart;
    filePart.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"");
    filePart.setRawHeader("Content-Type", mediaType);
    filePart.setBodyDevice(file.get());
    file.release()->setParent(multiPart);
    multiPart->append(filePart);

    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/v1/audio/transcriptions")));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.setTransferTimeout(static_cast<int>(m_requestTimeout.count()));
    QNetworkReply* reply = m_network->post(request, multiPart);
    multiPart->setParent(reply);

    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();

    // Cancelling the returned future aborts the transfer.
    auto abandoned = std::make_shared<bool>(false);
    auto* watcher = new QFutureWatcher<QString>(reply);
    connect(watcher, &QFutureWatcherBase::canceled, reply, [reply, abandoned] {
        *abandoned = true;
        reply->abort();
    });
    watcher->setFuture(future);

    connect(reply, &QNetworkReply::finished, this, [reply, promise, key, abandoned] {
        reply->deleteLater();
        if (*abandoned || promise->isCanceled()) {
            promise->finish();
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        if (!status.isValid()) {
            NetworkTransportError error;
            error.code = reply->error();
            error.timedOut = error.code == QNetworkReply::OperationCanceledError
                             || error.code == QNetworkReply::TimeoutError;
            error.message = withoutKey(reply->errorString(), key);
            qCWarning(lcCapture) << "Recognition request failed without an answer:" << error.message;
            promise->setException(std::make_exception_ptr(error));
            promise->finish();
            return;
        }
        const int code = status.toInt();
        if (code >= 200 && code <= 299) {
            promise->addResult(utf8Text(body).value_or(QString()).trimmed());
        } else {
            const QString text = withoutKey(utf8Text(body).value_or(QStringLiteral("Unknown error")), key);
            qCWarning(lcCapture) << "Recognition request answered with status" << code;
            promise->setException(std::make_exception_ptr(TranscriptionError::networkError(text)));
        }
        promise->finish();
    });
    return future;
}

QFuture<OpenAIKeyValidationResult> OpenAIWhisperService::validateAPIKey(const QString& key,
                                                                        std::chrono::milliseconds timeout)
{
    auto promise = std::make_shared<QPromise<OpenAIKeyValidationResult>>();
    QFuture<OpenAIKeyValidationResult> future = promise->future();
    promise->start();
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        promise->addResult(OpenAIKeyValidationResult::invalid);
        promise->finish();
        return future;
    }

    // A manager of its own for each check: nothing is shared with, or kept
    // for, other requests.
    auto* network = new QNetworkAccessManager();
    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/v1/models")));
    request.setRawHeader("Authorization", "Bearer " + trimmed.toUtf8());
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    QNetworkReply* reply = network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, network, [reply, network, promise] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        OpenAIKeyValidationResult result = OpenAIKeyValidationResult::failed;
        if (status.isValid()) {
            const int code = status.toInt();
            if (code >= 200 && code <= 299)
                result = OpenAIKeyValidationResult::valid;
            else if (code == 401 || code == 403)
                result = OpenAIKeyValidationResult::invalid;
        }
        promise->addResult(result);
        promise->finish();
        reply->deleteLater();
        network->deleteLater();
    });
    return future;
}

} // namespace qrv
