// SPDX-License-Identifier: MIT
#include "support/PasswordProxy.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QtEndian>

namespace qrv::test {

namespace {

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The parameters of an authorization's credentials ("a=\"b\", c=d").
QHash<QByteArray, QByteArray> authParameters(const QByteArray& credentials)
{
    static const QRegularExpression parameter(QStringLiteral(R"re((\w+)=(?:"([^"]*)"|([^,\s]*)))re"));
    QHash<QByteArray, QByteArray> parameters;
    auto matches = parameter.globalMatch(QString::fromLatin1(credentials));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        parameters.insert(match.captured(1).toLatin1().toLower(),
                          (match.hasCaptured(2) ? match.captured(2) : match.captured(3)).toLatin1());
    }
    return parameters;
}

// Whether Digest `credentials` answer the challenge with the password for
// the request's `method` and its `target` (the uri they name is the target
// or its path).
bool digestIsRight(const QByteArray& method, const QByteArray& target, const QByteArray& credentials)
{
    using P = PasswordProxy;
    const QHash<QByteArray, QByteArray> said = authParameters(credentials);
    if (said.value("uri").isEmpty() || !target.endsWith(said.value("uri")) || said.value("username") != P::kUser
        || said.value("realm") != P::kRealm || said.value("nonce") != P::kNonce || said.value("qop") != "auth"
        || said.value("cnonce").isEmpty() || said.value("nc").isEmpty())
        return false;
    const QByteArray ha1 = md5Hex(QByteArray(P::kUser) + ':' + P::kRealm + ':' + P::kPassword);
    const QByteArray ha2 = md5Hex(method + ':' + said.value("uri"));
    const QByteArray response = md5Hex(ha1 + ':' + P::kNonce + ':' + said.value("nc") + ':' + said.value("cnonce")
                                       + ":auth:" + ha2);
    return said.value("response") == response;
}

// An NTLM message's type: 1 for a negotiation, 3 for an authentication; 0
// for what is no NTLM message.
quint32 ntlmType(const QByteArray& message)
{
    if (message.size() < 12 || !message.startsWith(QByteArray("NTLMSSP\0", 8)))
        return 0;
    return qFromLittleEndian<quint32>(message.constData() + 8);
}

// The user an authentication names, in UTF-16 as the challenge asked.
QString ntlmUser(const QByteArray& message)
{
    if (message.size() < 44)
        return {};
    const quint16 length = qFromLittleEndian<quint16>(message.constData() + 36);
    const quint32 offset = qFromLittleEndian<quint32>(message.constData() + 40);
    if (qint64(offset) + length > message.size() || length % 2)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(message.constData() + offset), length / 2);
}

// A challenge: no target name, Unicode and NTLM asked for, 8 bytes to
// answer.
QByteArray ntlmChallenge()
{
    QByteArray message("NTLMSSP\0", 8);
    const auto add32 = [&message](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        message.append(bytes, 4);
    };
    add32(2);          // type
    add32(0);          // target name: length and room
    add32(32);         // target name: offset
    add32(0x00000201); // flags: Unicode, NTLM
    message.append("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    return message;
}

QByteArray challenge(const QByteArray& authenticate, const QByteArray& page = {})
{
    return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + authenticate
           + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page;
}

} // namespace

PasswordProxy::PasswordProxy(Scheme scheme, QByteArray carried) : m_scheme(scheme), m_carried(std::move(carried))
{
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { take(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QByteArray PasswordProxy::address(const char* password) const
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    if (password) {
        url.setUserName(QString::fromLatin1(kUser));
        url.setPassword(QString::fromLatin1(password));
    }
    return url.toEncoded();
}

void PasswordProxy::take(QTcpSocket* socket)
{
    QByteArray& asked = m_pending[socket];
    asked += socket->readAll();
    // Whole requests, one after another.
    for (qsizetype end; (end = asked.indexOf("\r\n\r\n")) >= 0;) {
        const QByteArrayList lines = asked.left(end).split('\n');
        QByteArray authorization;
        qint64 length = 0;
        for (const QByteArray& line : lines) {
            const QByteArray lower = line.toLower();
            if (lower.startsWith("proxy-authorization:"))
                authorization = line.mid(20).trimmed();
            else if (lower.startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (asked.size() < end + 4 + length)
            return;
        const QByteArray body = asked.mid(end + 4, length);
        asked.remove(0, end + 4 + length);
        m_requestLines.append(lines.constFirst().trimmed());
        m_authorizations.append(authorization);
        const QByteArrayList requestLine = lines.constFirst().trimmed().split(' ');
        bool carries = false;
        socket->write(answer(requestLine.value(0), requestLine.value(1), authorization, &carries));
        if (carries)
            m_carriedBodies.append(body);
    }
}

QByteArray PasswordProxy::answer(const QByteArray& method, const QByteArray& target, const QByteArray& authorization,
                                 bool* carries) const
{
    *carries = true;
    if (m_scheme == Scheme::basic) {
        if (authorization == "Basic " + (QByteArray(kUser) + ':' + kPassword).toBase64())
            return m_carried;
        *carries = false;
        return challenge("Basic realm=\"" + QByteArray(kRealm) + "\"");
    }
    if (m_scheme == Scheme::digest) {
        if (authorization.startsWith("Digest ") && digestIsRight(method, target, authorization.mid(7)))
            return m_carried;
        *carries = false;
        // A refused password is told with a page, as proxies do.
        return challenge("Digest realm=\"" + QByteArray(kRealm) + "\", nonce=\"" + kNonce
                             + "\", qop=\"auth\", algorithm=MD5",
                         authorization.isEmpty() ? QByteArray() : QByteArray("<html>Access denied</html>"));
    }
    const QByteArray message = QByteArray::fromBase64(authorization.mid(5));
    if (authorization.startsWith("NTLM ") && ntlmType(message) == 3 && ntlmUser(message) == QString::fromLatin1(kUser))
        return m_carried;
    *carries = false;
    if (!authorization.startsWith("NTLM "))
        return challenge("NTLM");
    if (ntlmType(message) == 1)
        return challenge("NTLM " + ntlmChallenge().toBase64());
    return challenge("NTLM", "<html>Access denied</html>");
}

} // namespace qrv::test
