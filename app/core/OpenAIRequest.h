// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QHttpMultiPart;
class QJsonObject;
class QNetworkAccessManager;
class QNetworkRequest;

namespace qrv {

// How one exchange with the OpenAI API ended.
struct OpenAIReply {
    enum class Outcome {
        Answered,        // an HTTP answer arrived (any status)
        TransportFailed, // no answer: refused, offline, TLS, cut off
        TimedOut,        // the time limit passed first
        Cancelled,       // the caller gave the request up
    };
    Outcome outcome = Outcome::TransportFailed;
    int status = 0;
    QByteArray body; // as it came; callers redact what they show of it
    // What the network layer said, for TransportFailed and a stalled
    // transfer's TimedOut, with secrets redacted.
    QNetworkReply::NetworkError transportError = QNetworkReply::NoError;
    QString transportMessage;

    bool isSuccess() const { return outcome == Outcome::Answered && status >= 200 && status <= 299; }
};

// One request to "<OpenAIApi::baseUrl()><path>" with "Authorization: Bearer
// <key>" (the key exactly as given). Nothing of one request outlives it: no
// cache, no cookies. The answer, a failure, the time limit or cancel() ends
// it, and `done` runs exactly once, on the thread of the access manager; the
// request then deletes itself. It is a child of the access manager, as its
// network reply is: when the manager goes, the request goes with it without
// calling `done` (a caller's promise held by `done` then ends cancelled).
class OpenAIRequest final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenAIRequest)

public:
    // wholeExchange: the request ends as TimedOut when the limit passes,
    // however busy the transfer is. stalledTransfer: only when no byte moved
    // for that long (a long upload that keeps moving is not cut off).
    enum class TimeLimit { wholeExchange, stalledTransfer };
    using Done = std::function<void(const OpenAIReply&)>;

    static OpenAIRequest* postJson(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                                   const QJsonObject& body, std::chrono::milliseconds limit, TimeLimit kind,
                                   Done done);
    // Sends `form` as "multipart/form-data" with its own boundary; the request
    // takes the form (and the devices parented to it).
    static OpenAIRequest* postForm(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                                   QHttpMultiPart* form, std::chrono::milliseconds limit, TimeLimit kind, Done done);
    static OpenAIRequest* get(QNetworkAccessManager& network, const QString& path, const QString& apiKey,
                              std::chrono::milliseconds limit, TimeLimit kind, Done done);

    // Ends the request as Cancelled and aborts its transfer. Nothing happens
    // after the end.
    void cancel();

    // Cancels the request when `future` is cancelled: the caller's way to give up.
    template <typename T>
    void cancelWith(const QFuture<T>& future)
    {
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::canceled, this, &OpenAIRequest::cancel);
        watcher->setFuture(future);
    }

private:
    static QNetworkRequest makeRequest(const QString& path, const QString& apiKey, std::chrono::milliseconds limit,
                                       TimeLimit kind);
    OpenAIRequest(QNetworkReply* reply, const QString& apiKey, std::chrono::milliseconds limit, TimeLimit kind,
                  Done done);
    void finish(OpenAIReply reply);
    void onReplyFinished();

    QPointer<QNetworkReply> m_reply;
    QString m_apiKey;
    TimeLimit m_kind;
    QTimer m_deadline;
    Done m_done;
    bool m_ended = false;
};

} // namespace qrv
