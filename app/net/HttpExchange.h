// SPDX-License-Identifier: MIT
#pragma once

#include "net/HttpBody.h"
#include "net/HttpBodySink.h"
#include "net/NetworkFailure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qrv {

class Clock;
class CurlSession;

// One HTTP request and its answer, carried by libcurl on Qt's event loop.
//
// TLS for https checks the peer's certificate and name against the system's
// authorities (SSL_CERT_FILE or CURL_CA_BUNDLE name another bundle, as they
// do for the curl command). The proxy is the one the environment names
// (http_proxy, https_proxy, no_proxy, read by libcurl as the curl command
// reads them) or, without any, the desktop's; loopback addresses always go
// direct. Nothing is asked for in a compressed form, so a cap counts the
// bytes that came. Redirects are answers unless followRedirects() was asked.
//
// The answer is read only as far as its reader takes it: the exchange holds
// at most kReadAheadBytes plus one network buffer unread, and the transfer
// waits meanwhile. A reader that keeps the body elsewhere (a download going
// to its file) hands the exchange a sink instead, which takes each piece as
// it comes. A body cap ends the transfer once the body passes it
// (exceeded()), whatever the status, so no answer takes more memory or time
// than its cap.
//
// Every ending emits `finished` once: the whole answer came (failure() is
// none), or the connection failed, closed early, stalled (setStallLimit),
// ran past its deadline (setDeadline) or passed its cap. Body bytes taken in
// before the end stay readable. abort() ends it without a signal.
//
// A request is sent again, once, on a new connection, its body read again
// from the start, only where the server cannot have taken it: its kept
// connection closed without any byte of an answer before the request went
// out whole, or the server said it took nothing of it (an HTTP/2 stream
// refused on a new connection, or any stream in flight above the last one a
// GOAWAY says was taken). libcurl does not tell a stream refused on a kept
// connection apart from that connection closing unanswered: such a request
// goes again only as the rule for a closed kept connection allows. A request
// whose delivery() is mayRepeat (a GET, a HEAD) is sent again whenever its
// kept connection closed without an answer. A body that a plain-http proxy
// read before it asked for a password (407), and passed nothing of on, goes
// again with the password libcurl answers it with.
class HttpExchange final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpExchange)

public:
    using Header = QPair<QByteArray, QByteArray>;
    static constexpr qint64 kReadAheadBytes = 64 * 1024;
    // The most of a request's body held at once on its way out.
    static constexpr qint64 kUploadBufferBytes = 256 * 1024;
    // The most interim (1xx) answers taken before the real one.
    static constexpr int kMaxInterimAnswers = 8;
    // The most bytes the answer's head (all its hops' heads) may take.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;

    // Where the request travels.
    enum class Session {
        // The process-wide session: connections are kept and reused between
        // requests, HTTP/2 where the server offers it.
        shared,
        // A session of its own that ends with the request: nothing of it is
        // kept for another request.
        ownConnection,
    };

    // Whether the request may reach the server twice.
    enum class Delivery {
        // Sent again only where the server cannot have taken it: a request
        // whose effect must not happen twice (a recording transcribed and
        // billed, a report filed).
        atMostOnce,
        // Taking it twice does no harm: sent again whenever a kept
        // connection closed before any byte of its answer.
        mayRepeat,
    };

    using Failure = NetworkFailure;

    // `headers` go as they are (the caller keeps line breaks out of them);
    // Host and Content-Length are added.
    HttpExchange(QByteArray method, QUrl url, QList<Header> headers, HttpBody body, QObject* parent = nullptr);
    ~HttpExchange() override;

    // Ends the exchange as timed out when no byte moved either way for this
    // long; zero (the default) waits as long as the connection lasts.
    void setStallLimit(std::chrono::milliseconds limit);
    // Ends the exchange as timed out when it has not ended this long after
    // start(), however busy the transfer is; zero (the default): no deadline.
    // Counted on clock(): the system's unless setClock() named another.
    void setDeadline(std::chrono::milliseconds limit);
    // The clock the deadline is counted on; it outlives the exchange. Set
    // before start().
    void setClock(Clock& clock);
    // Set before start(); without it, a GET or a HEAD (safe methods) may
    // repeat and every other request goes at most once.
    void setDelivery(Delivery delivery);
    Delivery delivery() const;
    // The most body bytes taken for a 2xx answer, and for any other status;
    // one more ends the transfer (exceeded()). Less than zero: no cap.
    void setBodyCap(qint64 successBytes, qint64 otherBytes);
    void setBodyCap(qint64 bytes) { setBodyCap(bytes, bytes); }
    // Sends `form` as "multipart/form-data" in place of the body, with a
    // Content-Type naming its boundary; set before start().
    void setForm(HttpForm form);
    // Shared unless told otherwise; set before start().
    void setSession(Session session);
    // Follows at most `hops` redirects (3xx answers naming a Location) to
    // http or https addresses, never from https to http; the next one, or
    // one to another address, ends the exchange (redirectRefused).
    void followRedirects(int hops);
    void start();
    void abort();

    // The answer's status; 0 until its whole head came.
    int status() const { return m_headDone ? m_status : 0; }
    // The status of the redirect that ended the exchange (redirectRefused),
    // else 0.
    int refusedRedirectStatus() const { return m_failure == Failure::redirectRefused ? m_status : 0; }
    // A header's value, its name matched without case, a value folded over
    // lines unfolded; "" without it. Only the final answer's head counts:
    // not an interim answer's, a redirect's, a proxy's or trailers after the
    // body. A header that came more than once with different values gives
    // them joined by ", " (its list form), so a single-valued header sent
    // twice differently reads as no value of its kind.
    QByteArray header(QByteArrayView name) const;
    // Body bytes taken in and not read yet.
    qint64 bytesAvailable() const { return m_unread.size(); }
    QByteArray read(qint64 max);
    bool isFinished() const { return m_state == State::Ended; }
    QString errorString() const { return m_errorString; }
    Failure failure() const { return m_failure; }
    // The body was longer than its cap: the first cap bytes are what was read.
    bool exceeded() const { return m_exceeded; }
    // Of an exchange that ended without its whole answer (failure() is not
    // none): whether the server may have taken the request all the same.
    // It went out whole (a request without a body: its head went out) and
    // the server did not say it took none of it. A request that closed
    // without an answer then may have had its effect: one that must not
    // happen twice is not asked again on its own.
    bool mayHaveBeenTaken() const;
    // From now on the body goes to `sink`, the bytes not read yet first, each
    // piece as libcurl hands it over, in place of read() and readyRead;
    // bodyWritten tells that more went. Caps and the stall limit hold as for
    // a reader. A piece the sink refuses ends the exchange (failure() other;
    // the sink knows why). The sink outlives the exchange's transfer.
    void setBodySink(HttpBodySink* sink);

signals:
    // The status and the headers came.
    void headReceived();
    void readyRead();
    // More of the body went to the sink (setBodySink).
    void bodyWritten();
    void finished();

private:
    friend class CurlSession;
    enum class State { Idle, Running, Ended };

    // libcurl's callbacks.
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static size_t onRead(char* data, size_t size, size_t count, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);
    // Reads the next bytes of `body` for libcurl; stops the transfer when
    // the body cannot be read whole.
    size_t readBody(HttpBody& body, char* data, size_t max);
    // onSeek: back to `body`'s start, where it may go again.
    int rewind(HttpBody& body, curl_off_t offset, int origin);
    // Whether libcurl is answering a plain-http proxy's 407 that nothing
    // but the proxy answered: the request went no further than the proxy.
    bool answeringProxyPassword() const;
    // Hands `size` body bytes to the sink; false when it refused them.
    bool writeToSink(const char* data, qint64 size);
    // Lets a paused transfer go on.
    void resume();

    bool takeHeaderLine(QByteArray line);
    bool endOfHead();
    // Every value of header `name` in the head libcurl keeps for the last
    // hop, in order, up to `lines` header lines of it.
    QList<QByteArray> headerValues(QByteArrayView name, size_t lines = SIZE_MAX) const;
    // Sets the request up on its easy handle: "" when libcurl took every
    // setting, else which one it refused and why.
    QString configure();
    // Hands the transfer to its session; false when the session refused it.
    bool hand();
    // Whether the body went to libcurl whole: every byte read out of it.
    bool bodyReadWhole() const;
    // Whether the last attempt's body went out whole, as far as libcurl
    // counts what it sent; a request without a body always does.
    bool bodyWentOutWhole() const;
    // Whether the request may go again after its transfer ended without a
    // byte of an answer.
    bool maySendAgain(int code) const;
    // libcurl's words while the transfer runs: a refused stream is noted.
    static int onDebug(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
    // A GOAWAY came on `connection` naming `lastStream` as the last one the
    // server took: a request on a later stream of it was not taken.
    void goawayHeard(const QByteArray& connection, quint32 lastStream);
    qint64 cap() const;
    // How a proxy's 407 that libcurl did not answer is told.
    static QString proxyPasswordMessage();
    // Emits what the callbacks gathered, outside of libcurl's calls.
    void deliver();
    // The transfer ended with libcurl's `code`.
    void transferDone(int code);
    void fail(Failure failure, const QString& message);
    void failLater(Failure failure, const QString& message);
    void deadlinePassed();
    void release();
    // Takes the transfer out of its session; the easy handle stays, keeping
    // the answer's head readable.
    void detachTransfer();
    // Frees the easy handle and what it used.
    void destroyTransfer();
    // Sends the request once more on a new connection, its bodies from
    // their first byte; false when a body cannot go back to its start.
    bool sendAgain();
    void moved();

    QByteArray m_method;
    QUrl m_url;
    QList<Header> m_requestHeaders;
    HttpBody m_body;
    Session m_sessionKind = Session::shared;
    QPointer<CurlSession> m_session;
    void* m_easy = nullptr;
    // The easy handle is in its session's multi handle.
    bool m_attached = false;
    void* m_headerList = nullptr;
    char m_errorBuffer[256] = {};
    QTimer m_stall;
    // When a byte last moved either way; the stall limit counts from it.
    std::chrono::steady_clock::time_point m_lastMove;
    Clock* m_clock = nullptr;
    // The deadline's context: deleting it cancels the deadline.
    QPointer<QObject> m_deadlineGuard;
    bool m_deadlineRuns = false;
    std::optional<Delivery> m_delivery;
    // The server said it took nothing of the request as sent last (an
    // HTTP/2 stream refused, or above a GOAWAY's last stream): its body may
    // go again.
    bool m_untaken = false;
    // The HTTP/2 stream the request went on last; 0 for none.
    quint32 m_streamId = 0;
    // The connection that stream is on, by its two ends; "" when unknown.
    QByteArray m_streamConnection;
    std::chrono::milliseconds m_stallLimit{0};
    std::chrono::milliseconds m_deadlineLimit{0};
    qint64 m_successCap = -1;
    qint64 m_otherCap = -1;
    int m_redirects = 0;
    int m_redirectsTaken = 0;
    QUrl m_hopUrl;
    State m_state = State::Idle;
    bool m_paused = false;
    bool m_sentAgain = false;
    // The request goes through a proxy: a connection that cannot be made is
    // the proxy's.
    bool m_throughProxy = false;
    // The proxy is an HTTP one (not SOCKS): a 407 on plain http is its own.
    bool m_throughHttpProxy = false;
    // The proxy's address as given (its password too); "" for none.
    QByteArray m_proxy;

    // The answer.
    int m_status = 0;
    int m_interim = 0;
    qint64 m_headBytes = 0;
    // The final head's header lines: libcurl keeps trailers that come over
    // HTTP/2 beside them, after them.
    size_t m_headLines = 0;
    bool m_headDone = false;
    bool m_headAnnounced = false;
    bool m_anyAnswerByte = false;
    // A head other than a proxy's 407 came (an interim answer, a redirect,
    // the answer): the request went past the proxy.
    bool m_pastProxy = false;
    qint64 m_bodyTaken = 0;
    QByteArray m_unread;
    bool m_newData = false;
    HttpBodySink* m_sink = nullptr;
    bool m_newlyWritten = false;
    bool m_exceeded = false;
    // Set by a callback that stopped the transfer for a reason of its own.
    Failure m_callbackFailure = Failure::none;
    QString m_callbackMessage;
    bool m_doneSignalled = false;
    Failure m_failure = Failure::none;
    QString m_errorString;
};

} // namespace qrv
