// SPDX-License-Identifier: MIT
#include "capture/OpenAIWhisperService.h"

#include "capture/CaptureLog.h"
#include "capture/NetworkTransportError.h"
#include "core/OpenAIApi.h"
#include "core/OpenAIRequest.h"
#include "core/TranscriptionError.h"
#include "net/HttpHeaderValue.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPromise>
#include <QStringDecoder>

#include <algorithm>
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

// The body as UTF-8 text; nothing when it is not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

OpenAIWhisperService::OpenAIWhisperService(KeyProvider apiKey, std::chrono::milliseconds requestTimeout,
                                           QObject* parent)
    : QObject(parent), m_apiKey(std::move(apiKey)), m_requestTimeout(requestTimeout)
{}

OpenAIWhisperService::~OpenAIWhisperService() = default;

std::chrono::milliseconds OpenAIWhisperService::Deadline::forAudioBytes(qint64 bytes) const
{
    constexpr double kBytesPerSecond = 16000.0 * 2.0;
    const double audioSeconds = std::max<qint64>(bytes, 0) / kBytesPerSecond;
    const double total = static_cast<double>(floor.count()) + audioSeconds * perAudioSecond * 1000.0;
    return std::chrono::milliseconds(static_cast<qint64>(std::min(total, static_cast<double>(cap.count()))));
}

QFuture<QString> OpenAIWhisperService::transcribe(const QString& audioPath, const std::optional<QString>& language,
                                                  const std::optional<QString>& prompt)
{
    const QString key = m_apiKey ? m_apiKey() : QString();
    if (key.isEmpty())
        return failedFuture<QString>(TranscriptionError::noAPIKey());

    // The file is streamed into the request, not read into memory first.
    auto file = std::make_unique<QFile>(audioPath);
    // Read straight into the request's buffer, without a copy of its own.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCWarning(lcCapture) << "Recognition: the audio file cannot be read:" << audioPath << file->errorString();
        return failedFuture<QString>(TranscriptionError::audioFileError());
    }

    HttpForm form;
    form.addField("model", "whisper-1");
    if (language)
        form.addField("language", language->toUtf8());
    if (prompt && !prompt->isEmpty())
        form.addField("prompt", prompt->toUtf8());
    form.addField("response_format", "text");

    const bool isWav = QFileInfo(audioPath).suffix().toLower() == QLatin1String("wav");
    QString fileName = QFileInfo(audioPath).fileName();
    // The name goes into the part's header between quotes: a name that could
    // end the quoted text or the header line is sent as a neutral one.
    if (fileName.isEmpty() || !HttpHeaderValue::isOpaqueWord(fileName) || fileName.contains(QLatin1Char('"'))
        || fileName.contains(QLatin1Char('\\')))
        fileName = isWav ? QStringLiteral("audio.wav") : QStringLiteral("audio.m4a");
    const QByteArray mediaType = isWav ? QByteArrayLiteral("audio/wav") : QByteArrayLiteral("audio/m4a");
    const qint64 fileBytes = file->size();
    form.addFile("file", fileName.toUtf8(), mediaType, std::move(file), fileBytes);

    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();

    OpenAIRequest::Limits limits{m_deadline.forAudioBytes(QFileInfo(audioPath).size()), m_requestTimeout,
                                 kMaxTranscriptBytes};
    // A recording the API took twice is transcribed, and billed, twice.
    limits.delivery = HttpExchange::Delivery::atMostOnce;
    auto* request = OpenAIRequest::postForm(
        *this, QStringLiteral("/v1/audio/transcriptions"), key, std::move(form), limits,
        [promise, key](const OpenAIReply& reply) {
            switch (reply.outcome) {
            case OpenAIReply::Outcome::Cancelled:
                // Giving a request up is not a failure: the future ends cancelled.
                promise->future().cancel();
                break;
            case OpenAIReply::Outcome::TimedOut:
            case OpenAIReply::Outcome::TransportFailed: {
                // Not cancelled: a request given up ends as Cancelled above.
                NetworkTransportError error;
                error.timedOut = reply.outcome == OpenAIReply::Outcome::TimedOut;
                error.failure = reply.failure;
                error.message = reply.transportMessage;
                qCWarning(lcCapture) << "Recognition request failed without an answer:" << error.message;
                promise->setException(std::make_exception_ptr(error));
                break;
            }
            case OpenAIReply::Outcome::TooLarge:
                if (reply.status >= 200 && reply.status <= 299) {
                    // A text longer than any recording can hold is not used.
                    qCWarning(lcCapture) << "Recognition answer not usable:" << reply.failureText();
                    promise->setException(std::make_exception_ptr(TranscriptionError::answerTooLong()));
                    break;
                }
                // A refusal whose body is too long to read is still told by
                // its status, only without the service's words; its first
                // bytes may still show a page in OpenAI's place, and it is
                // never OpenAI's own refusal of the key.
                qCWarning(lcCapture) << "Recognition request answered with status" << reply.status
                                     << "and a body too large to read";
                promise->setException(std::make_exception_ptr(OpenAIApi::refusalError(reply, key)));
                break;
            case OpenAIReply::Outcome::InvalidText:
                qCWarning(lcCapture) << "Recognition answer not usable:" << reply.failureText();
                promise->setException(std::make_exception_ptr(TranscriptionError::answerNotText(reply.status)));
                break;
            case OpenAIReply::Outcome::Answered:
                if (reply.isSuccess()) {
                    promise->addResult(utf8Text(reply.body).value_or(QString()).trimmed());
                } else {
                    // The log keeps what came (the first 2 KB, quoted with
                    // its control characters escaped), secrets redacted.
                    qCWarning(lcCapture) << "Recognition request answered with status" << reply.status << "and"
                                         << reply.body.size() << "bytes:"
                                         << OpenAIApi::redactSecrets(QString::fromUtf8(reply.body.left(2048)), key);
                    promise->setException(std::make_exception_ptr(OpenAIApi::refusalError(reply, key)));
                }
                break;
            }
            promise->finish();
        });
    // Cancelling the returned future aborts the transfer.
    request->cancelWith(future);
    return future;
}

} // namespace qrv

#include "moc_OpenAIWhisperService.cpp"
