// SPDX-License-Identifier: MIT
#include "core/HttpExchange.h"

#include "core/CurlSession.h"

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

// Whether the environment names a proxy or hosts that go without one: then
// libcurl reads it as the curl command does.
bool environmentNamesProxies()
{
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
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
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(Failure::timedOut, QStringLiteral("No complete answer within %1 s; the request was stopped.")
                                    .arg(secondsText(m_deadlineLimit)));
    });
}

HttpExchange::~HttpExchange()
{
    release();
}

void HttpExchange::setStallLimit(std::chrono::milliseconds limit)
{
    m_stallLimit = limit;
}

void HttpExchange::setDeadline(std::chrono::milliseconds limit)
{
    m_deadlineLimit = limit;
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
    configure();
    m_session = m_sessionKind == Session::shared ? CurlSession::shared() : new CurlSession(this);
    moved();
    if (m_deadlineLimit.count() > 0)
        m_deadline.start(m_deadlineLimit);
    m_session->add(this, easyOf(m_easy));
}

void HttpExchange::configure()
{
    CURL* easy = easyOf(m_easy);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, m_url.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    m_errorBuffer[0] = 0;
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpExchange::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpExchange::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // A proxy's answer to CONNECT is not the server's head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    // The peer and its name are checked, always.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Another set of trusted authorities, named as the curl command and
    // OpenSSL name it.
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const QByteArray bundle = qgetenv(name);
        if (!bundle.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.constData());
            break;
        }
    }
    if (const QByteArray folder = qgetenv("SSL_CERT_DIR"); !folder.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAPATH, folder.constData());

    if (isLoopbackHost(m_url.host()))
        curl_easy_setopt(easy, CURLOPT_PROXY, ""); // loopback goes direct
    else if (!environmentNamesProxies())
        curl_easy_setopt(easy, CURLOPT_PROXY, desktopProxyFor(m_url).constData());
    // Otherwise libcurl reads http_proxy, https_proxy and no_proxy itself.

    if (m_sessionKind == Session::ownConnection) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    } else if (m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // A second request to the same server waits for the first one's
        // handshake to say whether its connection carries several at once
        // (HTTP/2); plain http carries one at a time.
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    }

    if (m_redirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        // The hops are counted and checked here too (onHeader); libcurl's
        // own count is one more, so the check here speaks first.
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(m_redirects + 1));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                         m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? "https"
                                                                                                  : "http,https");
    }

    if (m_method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (m_method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (m_method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_method.constData());
        if (!m_body.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_body.size()));
        }
    }
    // The body is read as it is sent, a buffer at a time.
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, long(kUploadBufferBytes));
    // The answer comes a read-ahead at a time: fewer turns of the event
    // loop for a download than libcurl's 16 KB would take.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(kReadAheadBytes));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpExchange::onRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    // A request sent again (a kept connection that closed as it was
    // reused) starts its body over.
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &HttpExchange::onSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);

    curl_slist* list = nullptr;
    bool typed = false;
    for (const Header& header : std::as_const(m_requestHeaders)) {
        list = curl_slist_append(list, (header.first + ": " + header.second).constData());
        typed = typed || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    // A body without a type goes without one (libcurl would call it a form).
    if (!typed)
        list = curl_slist_append(list, "Content-Type:");
    // The body goes at once, without waiting for a "100 Continue".
    list = curl_slist_append(list, "Expect:");
    m_headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

void HttpExchange::transferDone(int result)
{
    if (m_state != State::Running)
        return;
    const auto code = CURLcode(result);
    long connectCode = 0;
    curl_easy_getinfo(easyOf(m_easy), CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // libcurl's own words, for the log (never for a screen on their own).
    const QString detail = QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code));

    Failure failure = Failure::none;
    QString message;
    if (m_callbackFailure != Failure::none) {
        failure = m_callbackFailure;
        message = m_callbackMessage;
    } else if (code == CURLE_OK) {
        // libcurl takes a connection that closes inside the head for the
        // end of an answer: no whole head is no answer.
        if (!m_headDone && m_anyAnswerByte) {
            failure = Failure::closedEarly;
            message = QStringLiteral("The connection closed before the whole answer came.");
        } else if (!m_headDone) {
            failure = Failure::closedWithoutAnswer;
            message = QStringLiteral("The connection closed without an answer.");
        }
    } else if (connectCode == 407) {
        failure = Failure::proxyNeedsPassword;
        message = QStringLiteral("The proxy asks for a password (HTTP 407).");
    } else if (connectCode >= 300) {
        failure = Failure::proxyRefused;
        message = QStringLiteral("The proxy refused to connect to the server (HTTP %1).").arg(connectCode);
    } else {
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            failure = Failure::timedOut;
            message = QStringLiteral("The request timed out.");
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            failure = Failure::cannotResolve;
            message = QStringLiteral("The server's name could not be found (%1).").arg(detail);
            break;
        case CURLE_COULDNT_CONNECT:
            failure = Failure::cannotConnect;
            message = QStringLiteral("No connection could be made (%1).").arg(detail);
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            failure = Failure::certificateNotTrusted;
            message = QStringLiteral("The secure connection was refused: the server's certificate is not trusted (%1).")
                          .arg(detail);
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED:
            failure = Failure::tlsFailed;
            message = QStringLiteral("The secure connection was refused (%1).").arg(detail);
            break;
        case CURLE_PROXY:
            failure = Failure::proxyRefused;
            message = QStringLiteral("The proxy refused to connect to the server.");
            break;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_CONTENT_ENCODING:
            failure = Failure::notHttp;
            message = QStringLiteral("The server's answer is not HTTP (%1).").arg(detail);
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            failure = Failure::redirectRefused;
            message = QStringLiteral("Too many redirects");
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_SEND_FAIL_REWIND:
            if (m_anyAnswerByte) {
                failure = Failure::closedEarly;
                message = QStringLiteral("The connection closed before the whole answer came.");
            } else {
                failure = Failure::closedWithoutAnswer;
                message = QStringLiteral("The connection closed without an answer.");
            }
            break;
        default:
            failure = Failure::other;
            message = QStringLiteral("The request failed (%1).").arg(detail);
            break;
        }
    }
    // A kept connection that closed before any byte of the answer (an
    // HTTP/2 server going away as the request came) leaves the request
    // unanswered, not refused: it goes once more on a new connection, as
    // libcurl itself does for HTTP/1.1. A stream the server ended on its own
    // is its answer, and is not sent again.
    long newConnections = 0;
    curl_easy_getinfo(easyOf(m_easy), CURLINFO_NUM_CONNECTS, &newConnections);
    if (failure == Failure::closedWithoutAnswer && code != CURLE_HTTP2_STREAM && newConnections == 0 && !m_sentAgain
        && sendAgain())
        return;
    release();
    m_state = State::Ended;
    if (failure != Failure::none) {
        m_failure = failure;
        m_errorString = message;
    }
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

QByteArray HttpExchange::header(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const Header& header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0 && !values.contains(header.second))
            values.append(header.second);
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
    if (!m_paused || !m_easy)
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

bool HttpExchange::sendAgain()
{
    if (!m_body.rewind())
        return false;
    m_sentAgain = true;
    dropTransfer();
    m_status = 0;
    m_interim = 0;
    m_headBytes = 0;
    m_headers.clear();
    m_easy = curl_easy_init();
    if (!m_easy)
        return false;
    configure();
    curl_easy_setopt(easyOf(m_easy), CURLOPT_FRESH_CONNECT, 1L);
    moved();
    m_session->add(this, easyOf(m_easy));
    return true;
}

void HttpExchange::dropTransfer()
{
    if (m_easy) {
        if (m_session)
            m_session->remove(this, easyOf(m_easy));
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
    m_deadline.stop();
    dropTransfer();
    if (m_session && m_sessionKind == Session::ownConnection && m_session->parent() == this)
        m_session->deleteLater();
    m_session = nullptr;
}

} // namespace qrv

#include "moc_HttpExchange.cpp"
