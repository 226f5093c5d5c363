// SPDX-License-Identifier: MIT
// libcurl's calls into an exchange while its transfer runs: the answer's
// head and body coming in, and the request's body going out.
#include "net/HttpExchange.h"

#include "net/CurlSession.h"

#include <QRegularExpression>
#include <QSet>

#include <curl/curl.h>

namespace qrv {

namespace {

// The connection `easy` uses, by its two ends' addresses and ports; "" where
// libcurl does not say.
QByteArray connectionOf(CURL* easy)
{
    char* localAddress = nullptr;
    char* serverAddress = nullptr;
    long localPort = 0;
    long serverPort = 0;
    if (curl_easy_getinfo(easy, CURLINFO_LOCAL_IP, &localAddress) != CURLE_OK
        || curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort) != CURLE_OK
        || curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &serverAddress) != CURLE_OK
        || curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &serverPort) != CURLE_OK || !localAddress || !serverAddress
        || localPort <= 0 || serverPort <= 0)
        return {};
    return QByteArray(localAddress) + ' ' + QByteArray::number(qint64(localPort)) + ' ' + QByteArray(serverAddress)
           + ' ' + QByteArray::number(qint64(serverPort));
}

// Whether libcurl follows an answer of `status` that names a Location: every
// 3xx does (300 and 304 too), so each of them is checked as a redirect.
bool isRedirectStatus(int status)
{
    return status >= 300 && status <= 399;
}

} // namespace

size_t HttpExchange::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* exchange = static_cast<HttpExchange*>(self);
    const size_t bytes = size * count;
    exchange->moved();
    exchange->m_anyAnswerByte = true;
    exchange->m_headBytes += qint64(bytes);
    if (exchange->m_headBytes > kMaxHeadBytes) {
        exchange->m_callbackFailure = Failure::notHttp;
        exchange->m_callbackMessage = QStringLiteral("The answer's head is longer than 64 KB.");
        return 0;
    }
    return exchange->takeHeaderLine(QByteArray(data, qsizetype(bytes))) ? bytes : 0;
}

bool HttpExchange::takeHeaderLine(QByteArray line)
{
    if (m_headDone) {
        // Trailers after the body: no header of the answer's head.
        return true;
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A status line starts a head: an interim answer's, a redirect's or the answer's.
        const QList<QByteArray> parts = line.split(' ');
        bool number = false;
        m_status = parts.size() >= 2 ? parts.at(1).toInt(&number) : 0;
        if (!number || m_status < 100) {
            m_callbackFailure = Failure::notHttp;
            m_callbackMessage = QStringLiteral("The server's answer is not HTTP.");
            return false;
        }
        m_pastProxy = m_pastProxy || m_status != 407;
        return true;
    }
    // The header lines themselves (a value folded over lines included) are
    // kept by libcurl, read through header().
    return line.isEmpty() ? endOfHead() : true;
}

bool HttpExchange::endOfHead()
{
    if (m_status < 200) {
        // An interim answer ("100 Continue"): the real one follows, unless
        // they never end.
        if (++m_interim > kMaxInterimAnswers) {
            m_callbackFailure = Failure::notHttp;
            m_callbackMessage =
                QStringLiteral("The server sent more than %1 interim answers and no answer.").arg(kMaxInterimAnswers);
            return false;
        }
        return true;
    }
    if (m_status == 407) {
        // A proxy asks for a password: libcurl answers it itself, in the
        // scheme the proxy names, when the proxy's address carries one, and
        // the answer to that try follows. Otherwise (none given, or the one
        // given refused) this is the last answer: its first body byte, or
        // its end, tells it (onWrite, transferDone).
        return true;
    }
    // One length, however often it is said: two different ones leave the
    // answer's end unknown.
    QSet<QByteArray> lengths;
    for (const QByteArray& said : headerValues("Content-Length")) {
        for (const QByteArray& value : said.split(','))
            lengths.insert(value.trimmed());
    }
    if (lengths.size() > 1) {
        m_callbackFailure = Failure::notHttp;
        m_callbackMessage = QStringLiteral("The answer gives two different lengths.");
        return false;
    }
    const QList<QByteArray> locations = headerValues("Location");
    const QByteArray location = locations.isEmpty() ? QByteArray() : locations.constFirst();
    if (m_redirects > 0 && isRedirectStatus(m_status) && !location.isEmpty()) {
        const QUrl next = m_hopUrl.resolved(QUrl::fromEncoded(location));
        const QString scheme = next.scheme().toLower();
        if (m_redirectsTaken >= m_redirects) {
            m_callbackFailure = Failure::redirectRefused;
            m_callbackMessage = QStringLiteral("Too many redirects");
            return false;
        }
        const bool fromHttps = m_hopUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || (fromHttps && scheme != QLatin1String("https"))) {
            m_callbackFailure = Failure::redirectRefused;
            m_callbackMessage = QStringLiteral("Insecure redirect");
            return false;
        }
        ++m_redirectsTaken;
        m_hopUrl = next;
        return true;
    }
    m_headDone = true;
    m_headLines = 0;
    for (curl_header* line = nullptr; (line = curl_easy_nextheader(m_easy, CURLH_HEADER, -1, line));)
        ++m_headLines;
    if (m_session)
        m_session->touch(this);
    return true;
}

size_t HttpExchange::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto* exchange = static_cast<HttpExchange*>(self);
    const qint64 bytes = qint64(size * count);
    if (!exchange->m_headDone && exchange->m_status == 407) {
        // The body of a proxy's 407 that libcurl did not answer: the
        // proxy's page, not the server's answer; nothing of it is taken.
        exchange->m_callbackFailure = Failure::proxyNeedsPassword;
        exchange->m_callbackMessage = proxyPasswordMessage();
        return 0;
    }
    if (!exchange->m_sink && exchange->m_unread.size() >= kReadAheadBytes) {
        // The reader has not taken what is held: the transfer waits for it.
        exchange->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    exchange->moved();
    const qint64 cap = exchange->cap();
    qint64 take = bytes;
    if (cap >= 0 && exchange->m_bodyTaken + bytes > cap) {
        take = std::max<qint64>(cap - exchange->m_bodyTaken, 0);
        exchange->m_exceeded = true;
        exchange->m_callbackFailure = Failure::tooLarge;
        exchange->m_callbackMessage =
            QStringLiteral("The answer (HTTP status %1) is larger than %2 bytes.").arg(exchange->m_status).arg(cap);
    }
    if (exchange->m_sink) {
        // Straight to where the body is kept, without a copy held here.
        if (take > 0 && !exchange->writeToSink(data, take))
            return 0;
    } else {
        exchange->m_unread.append(data, take);
        exchange->m_newData = exchange->m_newData || take > 0;
    }
    exchange->m_bodyTaken += take;
    if (exchange->m_session)
        exchange->m_session->touch(exchange);
    return exchange->m_exceeded ? 0 : size_t(bytes);
}

bool HttpExchange::writeToSink(const char* data, qint64 size)
{
    if (!m_sink->write(data, size)) {
        m_callbackFailure = Failure::other;
        m_callbackMessage = QStringLiteral("The answer's body could not be kept.");
        return false;
    }
    m_newlyWritten = true;
    return true;
}

size_t HttpExchange::readBody(HttpBody& body, char* data, size_t max)
{
    const qint64 written = body.read(data, qint64(max));
    if (!body.failed().isEmpty()) {
        m_callbackFailure = Failure::requestUnsendable;
        m_callbackMessage = QStringLiteral("The request could not be sent whole: %1.").arg(body.failed());
        return CURL_READFUNC_ABORT;
    }
    // What is read now is the request as sent this time: whether the
    // server took the last one says nothing of it.
    m_untaken = false;
    moved();
    return size_t(written);
}

size_t HttpExchange::onRead(char* data, size_t size, size_t count, void* self)
{
    auto* exchange = static_cast<HttpExchange*>(self);
    return exchange->readBody(exchange->m_body, data, size * count);
}

int HttpExchange::rewind(HttpBody& body, curl_off_t offset, int origin)
{
    // libcurl asks to go back to a body's start only, to send the request
    // again: on a new connection when its kept one closed without an answer
    // or the server refused the stream, or with the password a proxy's 407
    // asked for. A body read whole may have been taken whole by a server
    // that then closed; a request that must not go twice is then not sent
    // again (libcurl ends it, and it is told as closed without an answer).
    // A body only the proxy took, which passed nothing on, goes again.
    if (origin != SEEK_SET || offset != 0)
        return CURL_SEEKFUNC_CANTSEEK;
    if (delivery() == Delivery::atMostOnce && !m_untaken && bodyReadWhole() && !answeringProxyPassword())
        return CURL_SEEKFUNC_CANTSEEK;
    return body.rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

bool HttpExchange::answeringProxyPassword() const
{
    // A proxy carrying plain http reads the request in absolute form
    // itself and asks for a password before it passes anything on; over
    // https it asks at the CONNECT, before any of the body goes. Any other
    // head (even an interim one) may be the server's: the request may have
    // gone past the proxy.
    return m_throughHttpProxy && m_status == 407 && !m_pastProxy
           && m_hopUrl.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

int HttpExchange::onSeek(void* self, curl_off_t offset, int origin)
{
    auto* exchange = static_cast<HttpExchange*>(self);
    return exchange->rewind(exchange->m_body, offset, origin);
}

int HttpExchange::onDebug(CURL* easy, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_TEXT)
        return 0;
    // libcurl 7.88 tells in these words (and only in them) the stream a
    // request goes on, a stream refused as libcurl sends it again, and a
    // GOAWAY. A libcurl that says it otherwise leaves the request sent
    // once, never twice.
    auto* exchange = static_cast<HttpExchange*>(self);
    const QByteArrayView text(data, qsizetype(size));
    if (text.startsWith("REFUSED_STREAM")) {
        exchange->m_untaken = true;
    } else if (text.startsWith("Using Stream ID: ")) {
        exchange->m_streamId = text.sliced(17).toByteArray().split(' ').constFirst().toUInt();
        exchange->m_streamConnection = connectionOf(easy);
    } else if (text.contains("GOAWAY")) {
        static const QRegularExpression goaway(QStringLiteral("GOAWAY, error=\\d+, last_stream=(\\d+)"));
        const QRegularExpressionMatch match = goaway.match(QString::fromLatin1(text));
        if (!match.hasMatch())
            return 0;
        // libcurl tells only the transfer that read the frame: every other
        // one on the same connection hears of it through the session.
        const quint32 lastStream = match.captured(1).toUInt();
        if (exchange->m_session && !exchange->m_streamConnection.isEmpty())
            exchange->m_session->goawayHeard(exchange->m_streamConnection, lastStream);
        else
            exchange->goawayHeard(exchange->m_streamConnection, lastStream);
    }
    return 0;
}

void HttpExchange::goawayHeard(const QByteArray& connection, quint32 lastStream)
{
    if (connection == m_streamConnection && m_streamId > lastStream)
        m_untaken = true;
}

} // namespace qrv
