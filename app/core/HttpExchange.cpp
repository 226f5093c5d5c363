// SPDX-License-Identifier: MIT
#include "core/HttpExchange.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace qrv {

namespace {

// Status line, headers and a chunked body's trailers: an answer whose head
// passes this is not one this app reads.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
// A chunk's size line: hex digits, perhaps an extension.
constexpr qint64 kMaxChunkLineBytes = 1024;

QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

QNetworkReply::NetworkError networkErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

HttpExchange::HttpExchange(QByteArray method, QUrl url, QList<Header> headers, HttpBody body, QObject* parent)
    : QObject(parent), m_method(std::move(method)), m_url(std::move(url)), m_requestHeaders(std::move(headers)),
      m_body(std::move(body))
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        fail(QNetworkReply::TimeoutError,
             QStringLiteral("No data moved for %1 s; the request was stopped.")
                 .arg(m_stallLimit.count() / 1000.0, 0, 'f', m_stallLimit.count() % 1000 ? 1 : 0));
    });
}

HttpExchange::~HttpExchange()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
}

void HttpExchange::setStallLimit(std::chrono::milliseconds limit)
{
    m_stallLimit = limit;
}

void HttpExchange::start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Connecting;
    const QString scheme = m_url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if (!tls && scheme != QLatin1String("http")) {
        // Ended on a later turn of the event loop, as every other ending is.
        QTimer::singleShot(0, this, [this, scheme] {
            fail(QNetworkReply::ProtocolUnknownError,
                 QStringLiteral("The address \"%1\" is not an http or https address.").arg(scheme));
        });
        return;
    }
    if (tls && !QSslSocket::supportsSsl()) {
        QTimer::singleShot(0, this, [this] {
            fail(QNetworkReply::SslHandshakeFailedError,
                 QStringLiteral("TLS is not available on this system, so no https address can be reached."));
        });
        return;
    }

    if (tls) {
        auto* socket = new QSslSocket(this);
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        socket->setSslConfiguration(configuration);
        // Certificate errors are never ignored: the handshake then fails.
        connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            for (const QSslError& error : errors)
                m_tlsErrors << error.errorString();
        });
        connect(socket, &QSslSocket::encrypted, this, [this] {
            m_connected = true;
            moved();
            sendHead();
            sendBody();
        });
        m_socket = socket;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            m_connected = true;
            moved();
            sendHead();
            sendBody();
        });
    }
    // The proxy the application's settings (the environment's http_proxy,
    // https_proxy and no_proxy by default) give for this address, as for any
    // other request of the app; a caching proxy cannot carry a connection, so
    // the next one listed serves.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(m_url));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.capabilities().testFlag(QNetworkProxy::TunnelingCapability)
            || proxy.type() == QNetworkProxy::NoProxy) {
            m_socket->setProxy(proxy);
            break;
        }
    }
    // Nothing is read from the connection past this before the reader takes it.
    m_socket->setReadBufferSize(kReadAheadBytes);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        moved();
        sendBody();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        moved();
        pump();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpExchange::schedulePump);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpExchange::onSocketError);

    m_state = State::Exchanging;
    moved();
    const quint16 port = static_cast<quint16>(m_url.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(m_url.host(), port);
    else
        m_socket->connectToHost(m_url.host(), port);
}

void HttpExchange::sendHead()
{
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = m_method + ' ' + target + " HTTP/1.1\r\n";
    head += "Host: " + m_url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const Header& header : std::as_const(m_requestHeaders))
        head += header.first + ": " + header.second + "\r\n";
    if (!m_body.isEmpty() || m_method == "POST" || m_method == "PUT")
        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    m_socket->write(head);
}

void HttpExchange::sendBody()
{
    if (!m_connected || m_state != State::Exchanging)
        return;
    while (!m_body.atEnd() && m_socket->bytesToWrite() < kReadAheadBytes) {
        const QByteArray piece = m_body.next(kReadAheadBytes);
        if (!m_body.failed().isEmpty()) {
            fail(QNetworkReply::UnknownContentError,
                 QStringLiteral("The request could not be sent whole: %1.").arg(m_body.failed()));
            return;
        }
        m_socket->write(piece);
    }
}

void HttpExchange::schedulePump()
{
    if (m_pumpScheduled || m_state == State::Ended)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &HttpExchange::pump, Qt::QueuedConnection);
}

void HttpExchange::pump()
{
    m_pumpScheduled = false;
    if (m_state != State::Exchanging)
        return;
    QPointer<HttpExchange> alive(this);
    if (!m_headDone) {
        if (!readHead()) {
            if (m_state == State::Exchanging && peerClosed() && m_socket->bytesAvailable() == 0)
                fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("The connection closed without an answer."));
            return;
        }
        emit headReceived();
        if (!alive || m_state != State::Exchanging)
            return;
    }
    const qint64 before = m_decoded.size();
    while (m_decoded.size() < kReadAheadBytes && !m_bodyDone && m_state == State::Exchanging && decodeSome()) {
    }
    if (m_state != State::Exchanging)
        return;
    if (m_decoded.size() > before) {
        emit readyRead();
        if (!alive || m_state != State::Exchanging)
            return;
    }
    if (m_bodyDone) {
        end();
        return;
    }
    // The connection is gone and everything it held was taken.
    if (peerClosed() && m_socket->bytesAvailable() == 0 && m_decoded.size() < kReadAheadBytes) {
        if (m_headDone && m_framing == Framing::UntilClose) {
            m_bodyDone = true;
            end();
        } else {
            fail(QNetworkReply::RemoteHostClosedError,
                 QStringLiteral("The connection closed before the whole answer came."));
        }
    }
}

bool HttpExchange::readHead()
{
    while (m_socket->canReadLine()) {
        const QByteArray raw = m_socket->readLine(kMaxHeadBytes);
        m_headBytes += raw.size();
        if (m_headBytes > kMaxHeadBytes || !raw.endsWith('\n')) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's head is longer than 64 KB."));
            return false;
        }
        const QByteArray line = withoutLineEnd(raw);
        if (m_status == 0) {
            if (line.isEmpty())
                continue; // a blank line before the status line is tolerated
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = line.split(' ');
            bool number = false;
            const int status = parts.size() >= 2 ? parts.at(1).toInt(&number) : 0;
            if (!line.startsWith("HTTP/1.") || !number || parts.at(1).size() != 3 || status < 100) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer is not HTTP."));
                return false;
            }
            m_status = status;
            continue;
        }
        if (line.isEmpty()) {
            if (m_status == 101) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server switched to another protocol."));
                return false;
            }
            if (m_status < 200) {
                // An interim answer ("100 Continue"): the real one follows.
                m_status = 0;
                m_headers.clear();
                m_headBytes = 0;
                continue;
            }
            m_headDone = true;
            return startBody();
        }
        if ((line.startsWith(' ') || line.startsWith('\t')) && !m_headers.isEmpty()) {
            // A value folded onto the next line.
            m_headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer has a malformed header line."));
            return false;
        }
        m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    if (m_socket->bytesAvailable() >= kReadAheadBytes)
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's head is longer than 64 KB."));
    return false;
}

bool HttpExchange::startBody()
{
    const QByteArray transferEncoding = header("Transfer-Encoding").toLower();
    const QByteArray length = header("Content-Length");
    if (m_status == 204 || m_status == 304 || m_method == "HEAD") {
        m_framing = Framing::None;
        m_bodyDone = true;
    } else if (!transferEncoding.isEmpty() && transferEncoding != "identity") {
        // Chunked is the only coding asked for; a length beside it does not count.
        if (!transferEncoding.trimmed().endsWith("chunked")) {
            fail(QNetworkReply::ProtocolFailure,
                 QStringLiteral("The answer's transfer coding is not one this app reads."));
            return false;
        }
        m_framing = Framing::Chunked;
    } else if (!length.isEmpty()) {
        bool number = false;
        const qint64 bytes = length.toLongLong(&number);
        if (!number || bytes < 0) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's length is not a number."));
            return false;
        }
        m_framing = Framing::Length;
        m_remaining = bytes;
        m_bodyDone = bytes == 0;
    } else {
        m_framing = Framing::UntilClose;
    }
    return true;
}

bool HttpExchange::decodeSome()
{
    const qint64 room = kReadAheadBytes - m_decoded.size();
    auto takeData = [&] {
        const qint64 take = std::min({m_remaining, m_socket->bytesAvailable(), room});
        if (take <= 0)
            return false;
        const QByteArray bytes = m_socket->read(take);
        m_decoded += bytes;
        m_remaining -= bytes.size();
        return !bytes.isEmpty();
    };
    switch (m_framing) {
    case Framing::None:
        return false;
    case Framing::Length: {
        const bool progress = takeData();
        m_bodyDone = m_remaining == 0;
        return progress;
    }
    case Framing::UntilClose: {
        const QByteArray bytes = m_socket->read(std::min(m_socket->bytesAvailable(), room));
        m_decoded += bytes;
        return !bytes.isEmpty();
    }
    case Framing::Chunked:
        break;
    }

    switch (m_chunkPart) {
    case ChunkPart::Data: {
        const bool progress = takeData();
        if (m_remaining == 0)
            m_chunkPart = ChunkPart::DataEnd;
        return progress || m_remaining == 0;
    }
    case ChunkPart::Size:
    case ChunkPart::DataEnd:
    case ChunkPart::Trailer:
        break;
    }
    if (!m_socket->canReadLine()) {
        if (m_socket->bytesAvailable() > kMaxChunkLineBytes && m_chunkPart != ChunkPart::Trailer)
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("A chunk of the answer has no valid size."));
        else if (m_socket->bytesAvailable() >= kReadAheadBytes)
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's trailer is longer than 64 KB."));
        return false;
    }
    const QByteArray raw = m_socket->readLine(kMaxHeadBytes);
    const QByteArray line = withoutLineEnd(raw);
    switch (m_chunkPart) {
    case ChunkPart::Size: {
        QByteArray digits = line;
        if (const qsizetype extension = digits.indexOf(';'); extension >= 0)
            digits.truncate(extension);
        digits = digits.trimmed();
        bool number = false;
        const qint64 size = digits.toLongLong(&number, 16);
        if (!number || size < 0 || digits.isEmpty() || digits.startsWith('-') || digits.startsWith('+')
            || raw.size() > kMaxChunkLineBytes) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("A chunk of the answer has no valid size."));
            return false;
        }
        m_remaining = size;
        m_chunkPart = size == 0 ? ChunkPart::Trailer : ChunkPart::Data;
        return true;
    }
    case ChunkPart::DataEnd:
        if (!line.isEmpty()) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("A chunk of the answer is longer than it said."));
            return false;
        }
        m_chunkPart = ChunkPart::Size;
        return true;
    case ChunkPart::Trailer:
        m_headBytes += raw.size();
        if (m_headBytes > kMaxHeadBytes) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's trailer is longer than 64 KB."));
            return false;
        }
        if (line.isEmpty())
            m_bodyDone = true;
        return true;
    case ChunkPart::Data:
        break;
    }
    return false;
}

void HttpExchange::onSocketError()
{
    if (m_state != State::Exchanging || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // What came before the close is still read; pump tells the end. (A
        // TLS peer's "close notify" says so while the connection stays up.)
        m_peerClosedSending = true;
        schedulePump();
        return;
    }
    QString message = m_socket->errorString();
    if (!m_tlsErrors.isEmpty())
        message = QStringLiteral("The secure connection was refused: %1").arg(m_tlsErrors.join(QStringLiteral("; ")));
    fail(networkErrorOf(error), message);
}

bool HttpExchange::peerClosed() const
{
    return m_peerClosedSending || m_socket->state() == QAbstractSocket::UnconnectedState;
}

QByteArray HttpExchange::header(QByteArrayView name) const
{
    for (const Header& header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

QByteArray HttpExchange::read(qint64 max)
{
    const QByteArray out = m_decoded.left(max);
    m_decoded.remove(0, out.size());
    if (!out.isEmpty())
        schedulePump();
    return out;
}

void HttpExchange::moved()
{
    if (m_stallLimit.count() > 0 && m_state != State::Ended)
        m_stall.start(m_stallLimit);
}

void HttpExchange::fail(QNetworkReply::NetworkError error, const QString& message)
{
    if (m_state == State::Ended)
        return;
    m_error = error;
    m_errorString = message;
    end();
}

void HttpExchange::end()
{
    if (m_state == State::Ended)
        return;
    close();
    emit finished();
}

void HttpExchange::abort()
{
    if (m_state != State::Ended)
        close();
}

void HttpExchange::close()
{
    m_state = State::Ended;
    m_stall.stop();
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

} // namespace qrv

#include "moc_HttpExchange.cpp"
