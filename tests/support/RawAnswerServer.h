// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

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
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QByteArray m_answer;
    QHash<QTcpSocket*, QByteArray> m_asked;
    QTcpServer m_server;
};

} // namespace qrv::test
