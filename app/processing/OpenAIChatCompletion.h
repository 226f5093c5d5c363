// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace qrv {

// How one chat-completions exchange ended.
struct ChatCompletionReply {
    enum class Outcome {
        Answered,        // an HTTP answer arrived (any status)
        TransportFailed, // no answer: refused, offline, TLS, cut off
        TimedOut,        // the deadline passed first
        Cancelled,       // the caller gave the request up
    };
    Outcome outcome = Outcome::TransportFailed;
    int status = 0;
    QByteArray body;
    QString transportMessage; // what the network layer said, for TransportFailed
};

// One POST to "<OpenAI base>/v1/chat/completions" with the bearer key and a
// JSON body. The answer, a failure, the deadline or a cancel() ends it, and
// `done` runs exactly once, on the thread of the access manager; the call then
// deletes itself.
class ChatCompletionCall final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatCompletionCall)

public:
    using Done = std::function<void(const ChatCompletionReply&)>;

    static ChatCompletionCall* start(QNetworkAccessManager& network, const QString& apiKey,
                                     const QJsonObject& body, std::chrono::milliseconds deadline,
                                     Done done);

    // Ends the request as Cancelled. Nothing happens after the end.
    void cancel();

    // Cancels the call when `future` is cancelled: the caller's way to give up.
    template <typename T>
    void cancelWith(const QFuture<T>& future)
    {
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::canceled, this, &ChatCompletionCall::cancel);
        watcher->setFuture(future);
    }

private:
    ChatCompletionCall(QNetworkReply* reply, std::chrono::milliseconds deadline, Done done);
    void finish(ChatCompletionReply reply);
    void onReplyFinished();

    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    Done m_done;
    bool m_ended = false;
};

namespace OpenAIApi {

// The API's base address: QRV_OPENAI_BASE_URL when set, else the public one.
QString baseUrl();

// The user-facing message of a refused request: the API's error.message when
// the body carries one, else a short text with the status. Never the raw
// body; anything that looks like a key (the key itself, "sk-..." tokens,
// bearer tokens) is replaced by "<redacted>".
QString errorMessage(int status, const QByteArray& body, const QString& apiKey);

// Replaces what looks like a secret in `text` with "<redacted>".
QString redactSecrets(const QString& text, const QString& apiKey);

// The first choice of a 2xx answer: its message content and finish reason.
// Nothing when the body is not JSON or the chain choices[0].message.content
// is missing or of another type. `isJson` tells the two apart.
struct FirstChoice {
    QString content;
    QString finishReason;
};
std::optional<FirstChoice> firstChoice(const QByteArray& body, bool* isJson = nullptr);

} // namespace OpenAIApi
} // namespace qrv
