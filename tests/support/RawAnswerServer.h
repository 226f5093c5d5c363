// SPDX-License-Identifier: MIT
#pragma once

#include "support/OpenAIBaseUrl.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace qrv::test {

// A stand-in on the test's thread that answers every request with `answer`,
// byte for byte, once the request's whole body came, and closes: an answer
// no well-behaved server library would send (cut mid-line, not HTTP at all).
// It is a proxy too: a CONNECT is answered at its head.
class RawAnswerServer {
public:
    explicit RawAnswerServer(QByteArray answer) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& asked = m_asked[socket];
                    asked += socket->readAll();
                    const qsizetype headEnd = asked.indexOf("\r\n\r\n");
                    if (headEnd < 0 || socket->property("answered").toBool())
                        return;
                    const qsizetype at = asked.toLower().indexOf("content-length: ");
                    const qint64 length = at < 0 || at > headEnd
                                              ? 0
                                              : asked.mid(at + 16, 12).split('\r').first().toLongLong();
                    if (!asked.startsWith("CONNECT ") && asked.size() < headEnd + 4 + length)
                        return;
                    socket->setProperty("answered", true);
                    ++m_requests;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Requests taken whole (a CONNECT: its head) and answered.
    int requests() const { return m_requests; }

private:
    QByteArray m_answer;
    int m_requests = 0;
    QHash<QTcpSocket*, QByteArray> m_asked;
    QTcpServer m_server;
};

// Points the app's OpenAI requests at `server` for as long as it lives:
// straight at its address, or at OpenAI's name with `server` as the HTTPS
// proxy. The proxy setting the test found is put back when it goes, however
// the test ends.
class OpenAIPointedAt {
public:
    enum class Route { direct, throughProxy };

    OpenAIPointedAt(const RawAnswerServer& server, Route route)
        : m_proxyWasSet(qEnvironmentVariableIsSet("https_proxy")), m_proxyBefore(qgetenv("https_proxy")),
          // A name under "localhost" is no loopback address to the app, so
          // it goes through the proxy; nothing leaves this machine.
          m_base(route == Route::throughProxy ? QStringLiteral("https://api.openai.localhost") : server.address())
    {
        if (route == Route::throughProxy)
            qputenv("https_proxy", server.address().toLatin1());
    }
    ~OpenAIPointedAt()
    {
        if (m_proxyWasSet)
            qputenv("https_proxy", m_proxyBefore);
        else
            qunsetenv("https_proxy");
    }
    OpenAIPointedAt(const OpenAIPointedAt&) = delete;
    OpenAIPointedAt& operator=(const OpenAIPointedAt&) = delete;

private:
    bool m_proxyWasSet;
    QByteArray m_proxyBefore;
    OpenAIBaseUrl m_base;
};

// An answer that is no whole answer of OpenAI's, the way to it, and the key
// of the sentence the app names it by.
struct TransportFailureCase {
    const char* name;
    QByteArray answer;
    OpenAIPointedAt::Route route;
    const char* key;
};

// The ways a request to OpenAI gets no whole answer that the app names
// apart; `cutOffSuccess` is a success of the request's own kind cut off on
// the way.
inline std::vector<TransportFailureCase> transportFailureCases(const QByteArray& cutOffSuccess)
{
    using Route = OpenAIPointedAt::Route;
    return {
        {"a success cut off on the way", cutOffSuccess, Route::direct, "transcription.error.cut_off"},
        {"closed without an answer", "", Route::direct, "network.failure.closed_without_answer"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", Route::direct, "network.failure.not_http"},
        {"a proxy asking for a password",
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
         "Content-Length: 0\r\n\r\n",
         Route::throughProxy, "network.failure.proxy_password"},
        {"a proxy refusing", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", Route::throughProxy,
         "network.failure.proxy_refused"},
    };
}

} // namespace qrv::test
