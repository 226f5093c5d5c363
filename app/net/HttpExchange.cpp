// SPDX-License-Identifier: MIT
#include "net/HttpExchange.h"

#include "net/CurlSession.h"
#include "net/EnvironmentProxy.h"
#include "net/ProxyAddress.h"
#include "threads/Clock.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <curl/curl.h>

#include <cstring>
#include <utility>

namespace qrv {

namespace {

CURL* easyOf(void* handle)
{
    return static_cast<CURL*>(handle);
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The clock of an exchange that was given none.
Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

// Whether the environment names a proxy: then libcurl reads it, with
// no_proxy, as the curl command does. A no_proxy alone names no proxy: the
// desktop's is used then, and libcurl still sends the hosts no_proxy names
// direct.
bool environmentNamesProxy()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

// The desktop's proxy for `url` as libcurl writes it: "" for none.
QByteArray desktopProxyFor(const QUrl& url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        QString scheme;
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy)
            return {};
        if (proxy.type() == QNetworkProxy::HttpProxy)
            scheme = QStringLiteral("http");
        else if (proxy.type() == QNetworkProxy::Socks5Proxy)
            scheme = QStringLiteral("socks5h");
        else
            continue;
        QUrl address;
        address.setScheme(scheme);
        address.setHost(proxy.hostName());
        address.setPort(proxy.port());
        if (!proxy.user().isEmpty()) {
            address.setUserName(proxy.user());
            address.setPassword(proxy.password());
        }
        return address.toEncoded();
    }
    return {};
}

QString secondsText(std::chrono::milliseconds limit)
{
    return QString::number(limit.count() / 1000.0, 'f', limit.count() % 1000 ? 1 : 0);
}

} // namespace

HttpExchange::HttpExchange(QByteArray method, QUrl url, QList<Header> headers, HttpBody body, QObject* parent)
    : QObject(parent), m_method(std::move(method)), m_url(std::move(url)), m_requestHeaders(std::move(headers)),
      m_body(std::move(body))
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        // Bytes that moved since the timer was set put the limit later.
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                 - m_lastMove);
        if (quiet < m_stallLimit) {
            m_stall.start(m_stallLimit - quiet);
            return;
        }
        fail(Failure::timedOut,
             QStringLiteral("No data moved for %1 s; the request was stopped.").arg(secondsText(m_stallLimit)));
    });
}

HttpExchange::~HttpExchange()
{
    release();
    destroyTransfer();
}

void HttpExchange::setStallLimit(std::chrono::milliseconds limit)
{
    m_stallLimit = limit;
}

void HttpExchange::setDeadline(std::chrono::milliseconds limit)
{
    m_deadlineLimit = limit;
}

void HttpExchange::setClock(Clock& clock)
{
    m_clock = &clock;
}

void HttpExchange::setDelivery(Delivery delivery)
{
    m_delivery = delivery;
}

HttpExchange::Delivery HttpExchange::delivery() const
{
    if (m_delivery)
        return *m_delivery;
    return m_method == "GET" || m_method == "HEAD" ? Delivery::mayRepeat : Delivery::atMostOnce;
}

void HttpExchange::setBodyCap(qint64 successBytes, qint64 otherBytes)
{
    m_successCap = successBytes;
    m_otherCap = otherBytes;
}

void HttpExchange::setForm(HttpForm form)
{
    m_requestHeaders.removeIf(
        [](const Header& header) { return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    m_requestHeaders.append({"Content-Type", form.contentType()});
    m_body = form.takeBody();
}

void HttpExchange::setSession(Session session)
{
    m_sessionKind = session;
}

void HttpExchange::followRedirects(int hops)
{
    m_redirects = std::max(hops, 0);
}

qint64 HttpExchange::cap() const
{
    return m_status >= 200 && m_status <= 299 ? m_successCap : m_otherCap;
}

void HttpExchange::start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Running;
    const QString scheme = m_url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        failLater(Failure::requestUnsendable,
                  QStringLiteral("The address \"%1\" is not an http or https address.").arg(scheme));
        return;
    }
    m_hopUrl = m_url;
    m_easy = curl_easy_init();
    if (!m_easy) {
        failLater(Failure::other, QStringLiteral("The network library could not start a request."));
        return;
    }
    if (const QString refused = configure(); !refused.isEmpty()) {
        failLater(Failure::other, refused);
        return;
    }
    m_session = m_sessionKind == Session::shared ? CurlSession::shared() : new CurlSession(this);
    moved();
    if (m_deadlineLimit.count() > 0) {
        // The guard goes when the exchange ends, which cancels the deadline.
        m_deadlineGuard = new QObject(this);
        Clock& clock = m_clock ? *m_clock : systemClock();
        clock.runAfter(m_deadlineLimit, m_deadlineGuard, [self = QPointer<HttpExchange>(this)] {
            if (self)
                self->deadlinePassed();
        });
    }
    hand();
}

bool HttpExchange::hand()
{
    const CURLMcode code = m_session->add(this, easyOf(m_easy));
    if (code != CURLM_OK) {
        failLater(Failure::other,
                  QStringLiteral("The network library did not take the request (%1).").arg(curl_multi_strerror(code)));
        return false;
    }
    m_attached = true;
    return true;
}

void HttpExchange::deadlinePassed()
{
    if (m_state != State::Running)
        return;
    m_deadlineRuns = true;
    fail(Failure::timedOut,
         QStringLiteral("No complete answer within %1 s; the request was stopped.").arg(secondsText(m_deadlineLimit)));
}

QString HttpExchange::configure()
{
    CURL* easy = easyOf(m_easy);
    // The first setting libcurl refuses ends the set-up: a request without
    // one of them (its body, its proxy, its checks of the peer) is not the
    // request that was asked for.
    CURLcode refused = CURLE_OK;
    const char* refusedName = "";
    const auto set = [&](CURLoption option, auto value) {
        if (refused != CURLE_OK)
            return;
        refused = curl_easy_setopt(easy, option, value);
        if (refused != CURLE_OK) {
            const curl_easyoption* known = curl_easy_option_by_id(option);
            refusedName = known ? known->name : "?";
        }
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_URL, m_url.toEncoded().constData());
    set(CURLOPT_NOSIGNAL, 1L);
    m_errorBuffer[0] = 0;
    set(CURLOPT_ERRORBUFFER, m_errorBuffer);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HEADERFUNCTION, &HttpExchange::onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &HttpExchange::onWrite);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // A proxy's answer to CONNECT is not the server's head.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    // The peer and its name are checked, always.
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Another set of trusted authorities, named as the curl command and
    // OpenSSL name it.
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const QByteArray bundle = qgetenv(name);
        if (!bundle.isEmpty()) {
            set(CURLOPT_CAINFO, bundle.constData());
            break;
        }
    }
    if (const QByteArray folder = qgetenv("SSL_CERT_DIR"); !folder.isEmpty())
        set(CURLOPT_CAPATH, folder.constData());

    m_proxy.clear();
    if (isLoopbackHost(m_url.host())) {
        set(CURLOPT_PROXY, ""); // loopback goes direct
    } else if (!environmentNamesProxy()) {
        m_proxy = desktopProxyFor(m_url);
        set(CURLOPT_PROXY, m_proxy.constData());
    } else {
        // libcurl reads http_proxy, https_proxy and no_proxy itself.
        m_proxy = environmentProxyFor(m_url);
    }
    m_throughProxy = !m_proxy.isEmpty();
    m_throughHttpProxy = m_throughProxy && readProxyAddress(m_proxy).http;
    // A proxy that asks for a password is answered in whichever scheme it
    // names (Basic, Digest, NTLM, Negotiate) with the one it was given.
    set(CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));

    const bool bodiless = m_body.isEmpty();
    if (m_sessionKind == Session::ownConnection || (bodiless && delivery() == Delivery::atMostOnce)) {
        // libcurl sends a request without a body again by itself when its
        // kept connection closes unanswered, asking nothing (onSeek is for
        // bodies): one that must not go twice never takes a kept connection.
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
    } else if (m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // A second request to the same server waits for the first one's
        // handshake to say whether its connection carries several at once
        // (HTTP/2); plain http carries one at a time.
        set(CURLOPT_PIPEWAIT, 1L);
    }

    if (m_redirects > 0) {
        set(CURLOPT_FOLLOWLOCATION, 1L);
        // The hops are counted and checked here too (onHeader); libcurl's
        // own count is one more, so the check here speaks first.
        set(CURLOPT_MAXREDIRS, long(m_redirects + 1));
        set(CURLOPT_REDIR_PROTOCOLS_STR,
            m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? "https" : "http,https");
    }

    if (m_method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (m_method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (m_method == "POST") {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
    } else {
        set(CURLOPT_CUSTOMREQUEST, m_method.constData());
        if (!m_body.isEmpty()) {
            set(CURLOPT_UPLOAD, 1L);
            set(CURLOPT_INFILESIZE_LARGE, curl_off_t(m_body.size()));
        }
    }
    // The body is read as it is sent, a buffer at a time.
    set(CURLOPT_UPLOAD_BUFFERSIZE, long(kUploadBufferBytes));
    // The answer comes a read-ahead at a time: fewer turns of the event
    // loop for a download than libcurl's 16 KB would take.
    set(CURLOPT_BUFFERSIZE, long(kReadAheadBytes));
    set(CURLOPT_READFUNCTION, &HttpExchange::onRead);
    set(CURLOPT_READDATA, static_cast<void*>(this));
    // A request sent again starts its body over (onSeek says when it may).
    set(CURLOPT_SEEKFUNCTION, &HttpExchange::onSeek);
    set(CURLOPT_SEEKDATA, static_cast<void*>(this));
    if (delivery() == Delivery::atMostOnce) {
        // libcurl names a refused HTTP/2 stream only in its own words: they
        // are read for that one fact (onDebug), and nothing else of them
        // is kept or shown.
        set(CURLOPT_DEBUGFUNCTION, &HttpExchange::onDebug);
        set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
        set(CURLOPT_VERBOSE, 1L);
    }

    curl_slist* list = nullptr;
    bool typed = false;
    const auto append = [&list](const QByteArray& line) {
        if (curl_slist* longer = curl_slist_append(list, line.constData())) {
            list = longer;
            return true;
        }
        return false;
    };
    bool listed = true;
    for (const Header& header : std::as_const(m_requestHeaders)) {
        listed = listed && append(header.first + ": " + header.second);
        typed = typed || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    // A body without a type goes without one (libcurl would call it a form).
    if (!typed)
        listed = listed && append("Content-Type:");
    // The body goes at once, without waiting for a "100 Continue".
    listed = listed && append("Expect:");
    m_headerList = list;
    if (!listed)
        return QStringLiteral("The network library could not hold the request's headers.");
    set(CURLOPT_HTTPHEADER, list);
    if (refused != CURLE_OK)
        return QStringLiteral("The network library refused the request's setting %1 (%2).")
            .arg(QString::fromLatin1(refusedName), QString::fromUtf8(curl_easy_strerror(refused)));
    return {};
}

void HttpExchange::deliver()
{
    if (m_doneSignalled)
        return;
    QPointer<HttpExchange> alive(this);
    if (m_headDone && !m_headAnnounced) {
        m_headAnnounced = true;
        emit headReceived();
        if (!alive || m_doneSignalled)
            return;
    }
    if (m_newData && !m_unread.isEmpty()) {
        m_newData = false;
        emit readyRead();
        if (!alive || m_doneSignalled)
            return;
    }
    if (m_newlyWritten) {
        m_newlyWritten = false;
        emit bodyWritten();
        if (!alive || m_doneSignalled)
            return;
    }
    if (m_state == State::Ended) {
        m_doneSignalled = true;
        emit finished();
    }
}

QList<QByteArray> HttpExchange::headerValues(QByteArrayView name, size_t lines) const
{
    QList<QByteArray> values;
    if (!m_easy)
        return values;
    curl_header* header = nullptr;
    for (size_t line = 0; line < lines; ++line) {
        header = curl_easy_nextheader(easyOf(m_easy), CURLH_HEADER, -1, header);
        if (!header)
            break;
        if (name.compare(QByteArrayView(header->name), Qt::CaseInsensitive) == 0)
            values.append(QByteArray(header->value));
    }
    return values;
}

QByteArray HttpExchange::header(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const QByteArray& value : headerValues(name, m_headDone ? m_headLines : SIZE_MAX)) {
        if (!values.contains(value))
            values.append(value);
    }
    return values.join(", ");
}

QByteArray HttpExchange::read(qint64 max)
{
    // All that is held goes without a copy.
    QByteArray out;
    if (max >= m_unread.size()) {
        out = std::exchange(m_unread, QByteArray());
    } else {
        out = m_unread.left(max);
        m_unread.remove(0, out.size());
    }
    if (!out.isEmpty())
        moved();
    if (m_unread.size() < kReadAheadBytes)
        resume();
    return out;
}

void HttpExchange::setBodySink(HttpBodySink* sink)
{
    m_sink = sink;
    if (!m_sink)
        return;
    // What came before the sink goes to it first.
    const QByteArray held = std::exchange(m_unread, QByteArray());
    m_newData = false;
    if (!held.isEmpty() && !writeToSink(held.constData(), held.size())) {
        failLater(m_callbackFailure, m_callbackMessage);
        return;
    }
    if (!held.isEmpty() && m_session)
        m_session->touch(this);
    resume();
}

void HttpExchange::resume()
{
    if (!m_paused || !m_attached || m_state != State::Running)
        return;
    // The transfer goes on; what libcurl held back comes now, inside this
    // call. An answer that passes its cap there (or that the sink refuses)
    // ends the transfer, and libcurl tells that only here: without this the
    // exchange would wait, the connection held, until its stall limit.
    m_paused = false;
    if (curl_easy_pause(easyOf(m_easy), CURLPAUSE_CONT) != CURLE_OK && m_state == State::Running) {
        if (m_callbackFailure != Failure::none)
            failLater(m_callbackFailure, m_callbackMessage);
        else
            failLater(Failure::other, QStringLiteral("The transfer could not go on after a pause."));
    }
}

void HttpExchange::moved()
{
    // Called for every piece that moves: only the time is noted, and the
    // timer is set again when it runs out, not on each piece (setting a
    // timer costs the event loop more than a piece of a fast upload does).
    if (m_stallLimit.count() > 0 && m_state == State::Running) {
        m_lastMove = std::chrono::steady_clock::now();
        if (!m_stall.isActive())
            m_stall.start(m_stallLimit);
    }
}

void HttpExchange::fail(Failure failure, const QString& message)
{
    if (m_state == State::Ended)
        return;
    release();
    m_state = State::Ended;
    m_failure = failure;
    m_errorString = message;
    deliver();
}

void HttpExchange::failLater(Failure failure, const QString& message)
{
    // Ended on a later turn of the event loop, as every other ending is.
    QTimer::singleShot(0, this, [this, failure, message] { fail(failure, message); });
}

void HttpExchange::abort()
{
    if (m_state == State::Ended && m_doneSignalled)
        return;
    release();
    m_state = State::Ended;
    m_doneSignalled = true;
}

void HttpExchange::detachTransfer()
{
    if (m_attached && m_session)
        m_session->remove(this, easyOf(m_easy));
    m_attached = false;
}

void HttpExchange::destroyTransfer()
{
    detachTransfer();
    if (m_easy) {
        curl_easy_cleanup(easyOf(m_easy));
        m_easy = nullptr;
    }
    if (m_headerList) {
        curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
        m_headerList = nullptr;
    }
}

void HttpExchange::release()
{
    m_stall.stop();
    // Deleting the guard cancels the deadline at once (a clock that is
    // asked what is due sees nothing of it); inside the deadline's own work
    // the guard goes later.
    if (m_deadlineGuard && m_deadlineRuns)
        m_deadlineGuard->deleteLater();
    else
        delete m_deadlineGuard;
    m_deadlineGuard = nullptr;
    detachTransfer();
    if (m_session && m_sessionKind == Session::ownConnection && m_session->parent() == this)
        m_session->deleteLater();
    m_session = nullptr;
}

} // namespace qrv

#include "moc_HttpExchange.cpp"
