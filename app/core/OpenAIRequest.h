// SPDX-License-Identifier: MIT
#pragma once

#include "net/HttpBody.h"
#include "net/HttpExchange.h"
#include "net/NetworkFailure.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class QJsonObject;

namespace qrv {

// How one exchange with the OpenAI API ended.
struct OpenAIReply {
    enum class Outcome {
        Answered,        // an HTTP answer arrived (any status, 3xx included: redirects are never followed)
        TransportFailed, // no answer: refused, offline, TLS, a success cut off
        TimedOut,        // a time limit passed first
        Cancelled,       // the caller gave the request up
        TooLarge,        // the answer's body passed its cap (status says which answer); not kept, see head
        InvalidText,     // a 2xx answer whose body is not valid UTF-8; nothing of it is kept
    };
    Outcome outcome = Outcome::TransportFailed;
    int status = 0;
    // As it came, except that the key itself is replaced by "<redacted>"
    // wherever the server echoed it; callers redact what else they show.
    QByteArray body;
    // TooLarge with a status outside 200...299: the body's first bytes (at
    // most kMaxErrorBytes, the key redacted as in body), enough to tell a
    // page and read its title. Never the answer itself.
    QByteArray head;
    // The answer's "Content-Type" header as it came ("" without one).
    QByteArray contentType;
    // What the network layer said, for TransportFailed and TimedOut (which
    // limit passed), and what was wrong for TooLarge and InvalidText; with
    // secrets redacted.
    QString transportMessage;
    // What kind of failure TransportFailed and TimedOut are, for the user's sentence.
    NetworkFailure failure = NetworkFailure::none;
    // The wait an answer's "Retry-After" header asks for, rounded up to a
    // whole second; a date counts from the answer's own "Date" when it has
    // one. Nothing without the header, with one that is neither a count of
    // seconds in digits nor an HTTP date, or when it asks for no wait (zero,
    // a date already past) or for more than a day.
    std::optional<std::chrono::seconds> retryAfter;

    bool isSuccess() const { return outcome == Outcome::Answered && status >= 200 && status <= 299; }
    // A sentence for the user or the log about an outcome other than
    // Answered (empty for Answered).
    QString failureText() const;
};

// One request to "<OpenAIApi::baseUrl()><path>" with "Authorization: Bearer
// <key>" (the key without its surrounding blanks), through the process-wide
// shared session (HttpExchange) unless its limits ask for a connection of
// its own. A key that
// OpenAIApi::isSendableKey refuses (a line break or another control character
// inside would end the header line and start a header of its own) is never
// put into a header: the request then ends as TransportFailed, on a later
// turn of the event loop, without anything sent. Nothing of one request outlives it: no
// cache, no cookies. Redirects are never followed (the key would go with
// them, and a POST would turn into a GET): a 3xx is the answer. The body read
// is capped (kMaxAnswerBytes for a 2xx, kMaxErrorBytes for any other status,
// whose first bytes are kept as OpenAIReply::head): no more of a body than
// its cap and the exchange's read-ahead is ever held in memory, whatever the
// status. A 2xx body must be UTF-8 and whole; a refusal cut off is told by
// what came of it. The answer, a failure, a time limit or cancel() ends it,
// and `done` runs exactly once, on the thread of `owner`; the request then
// deletes itself. It is a child of `owner`: when the owner goes, the request
// goes with it without calling `done` (a caller's promise held by `done` then
// ends cancelled).
class OpenAIRequest final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenAIRequest)

public:
    static constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxErrorBytes = 16 * 1024;

    // How long a request may take. It ends as TimedOut when `whole` passes,
    // however busy the transfer is; and, when `stall` is not zero, also when
    // no byte moved for that long.
    struct Limits {
        std::chrono::milliseconds whole;
        std::chrono::milliseconds stall{0};
        // The largest 2xx body read; a larger one ends as TooLarge.
        qint64 maxAnswerBytes = kMaxAnswerBytes;
        // A short-lived session whose connection no other request uses.
        bool ownConnection = false;
        // Whether the request may reach the API twice (HttpExchange::Delivery).
        HttpExchange::Delivery delivery = HttpExchange::Delivery::atMostOnce;
    };
    using Done = std::function<void(const OpenAIReply&)>;

    static OpenAIRequest* postJson(QObject& owner, const QString& path, const QString& apiKey, const QJsonObject& body,
                                   Limits limits, Done done);
    // Sends `form` as "multipart/form-data", its files read as they are sent.
    static OpenAIRequest* postForm(QObject& owner, const QString& path, const QString& apiKey, HttpForm form,
                                   Limits limits, Done done);
    static OpenAIRequest* get(QObject& owner, const QString& path, const QString& apiKey, Limits limits, Done done);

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
    // Sends the request, or ends it without a transfer when the key cannot be sent.
    // `body` is sent with `contentType`, or a form as "multipart/form-data".
    static OpenAIRequest* start(QObject& owner, const QByteArray& method, const QString& path, const QString& apiKey,
                                const QByteArray& contentType, std::variant<HttpBody, HttpForm> body, Limits limits,
                                Done done);
    OpenAIRequest(QObject& owner, const QString& apiKey, Limits limits, Done done);
    // Ends without a transfer: the key cannot be sent.
    void refuseKey();
    void finish(OpenAIReply reply);
    void onReplyFinished();
    void readAvailable();
    // The largest body kept for the answer's status.
    qint64 cap() const;
    // A key's length past the cap: a key the server echoed across the cut is
    // read whole, so it is redacted whole.
    qint64 margin() const;
    bool overCap(qint64 bytes) const;
    void finishTooLarge();
    void redactKey(QByteArray& bytes) const;

    QPointer<HttpExchange> m_reply;
    QString m_apiKey;
    Limits m_limits;
    QByteArray m_body;
    Done m_done;
    bool m_ended = false;
};

} // namespace qrv
