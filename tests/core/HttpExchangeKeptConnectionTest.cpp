// SPDX-License-Identifier: MIT
// Requests on the shared session's kept connection when the server closes it
// just as it is reused, and a form's file that cannot be read whole.
#include "core/ExchangeEnding.h"
#include "core/HttpExchange.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

// Keeps its first connection open after the first answer and closes it,
// unanswered, once the next request on it came whole: what a server does
// when its idle limit ends the connection as the client reuses it. Every
// later connection is answered "second", and its request kept.
class ClosingWhenReusedServer {
public:
    ClosingWhenReusedServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                const int index = m_connections++;
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, index] { onReadable(socket, index); });
            }
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int connections() const { return m_connections; }
    // The request the second connection carried.
    QByteArray retried() const { return m_retried; }

private:
    void onReadable(QTcpSocket* socket, int index)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        for (;;) {
            const qsizetype headEnd = pending.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const qsizetype at = pending.toLower().indexOf("content-length: ");
            const qint64 length = at < 0 || at > headEnd ? 0
                                                         : pending.mid(at + 16, 12).split('\r').first().toLongLong();
            if (pending.size() < headEnd + 4 + length)
                return;
            const QByteArray request = pending.left(headEnd + 4 + length);
            pending.remove(0, request.size());
            const int answered = socket->property("answered").toInt();
            socket->setProperty("answered", answered + 1);
            if (index == 0 && answered == 0) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst");
            } else if (index == 0) {
                socket->disconnectFromHost();
                return;
            } else {
                m_retried = request;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond");
            }
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_connections = 0;
    QByteArray m_retried;
};

QByteArray patternedBytes(int bytes)
{
    QByteArray out;
    out.reserve(bytes);
    for (int i = 0; i < bytes; ++i)
        out.append(char(i * 7 + 3));
    return out;
}

std::unique_ptr<QFile> openWritten(const QString& path, const QByteArray& bytes)
{
    QFile write(path);
    if (!write.open(QIODevice::WriteOnly) || write.write(bytes) != bytes.size())
        return nullptr;
    write.close();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

} // namespace

TEST(HttpExchangeKeptConnection, ARequestWhoseKeptConnectionClosesAsItIsReusedIsSentAgainWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray audio = patternedBytes(300 * 1024); // more than a socket takes at once
    for (const bool asForm : {false, true}) {
        SCOPED_TRACE(asForm ? "a form with a file" : "a body from a file");
        ClosingWhenReusedServer server;
        HttpExchange first("GET", server.url(QStringLiteral("/v1/models")), {}, HttpBody());
        const ExchangeEnding firstEnding = runToEnd(first);
        ASSERT_EQ(firstEnding.status, 200) << firstEnding.errorString.toStdString();

        std::unique_ptr<QFile> file = openWritten(dir.filePath(QStringLiteral("take.wav")), audio);
        ASSERT_NE(file, nullptr);
        HttpBody body;
        HttpForm form;
        if (asForm) {
            form.addField("model", "whisper-1");
            form.addFile("file", "take.wav", "audio/wav", std::move(file), audio.size());
        } else {
            body.append(std::move(file), audio.size());
        }
        HttpExchange second("POST", server.url(QStringLiteral("/v1/audio/transcriptions")), {}, std::move(body));
        if (asForm)
            second.setForm(std::move(form));
        const ExchangeEnding ending = runToEnd(second);

        EXPECT_EQ(ending.status, 200) << ending.errorString.toStdString();
        EXPECT_EQ(ending.body, "second");
        EXPECT_EQ(server.connections(), 2) << "the first request's connection was not the one reused";
        const QByteArray retried = server.retried();
        const QByteArray sentBody = retried.mid(retried.indexOf("\r\n\r\n") + 4);
        if (asForm) {
            EXPECT_EQ(sentBody.count(audio), 1) << "the file did not go whole, once";
            EXPECT_TRUE(sentBody.contains("name=\"model\"\r\n\r\nwhisper-1\r\n"));
        } else {
            EXPECT_TRUE(sentBody == audio) << "sent again: " << sentBody.size() << " bytes";
        }
    }
}

TEST(HttpExchangeKeptConnection, AFormsFileShorterThanItsAnnouncedSizeIsNotSentAsAWholeRequest)
{
    ClosingWhenReusedServer server;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::unique_ptr<QFile> file = openWritten(dir.filePath(QStringLiteral("short.wav")), "1234");
    ASSERT_NE(file, nullptr);
    HttpForm form;
    form.addField("model", "whisper-1");
    form.addFile("file", "short.wav", "audio/wav", std::move(file), 1000); // cut after its size was taken
    HttpExchange exchange("POST", server.url(QStringLiteral("/v1/audio/transcriptions")), {}, HttpBody());
    exchange.setForm(std::move(form));
    const ExchangeEnding ending = runToEnd(exchange);
    EXPECT_EQ(ending.failure, NetworkFailure::requestUnsendable);
    EXPECT_TRUE(ending.errorString.contains(QStringLiteral("996 bytes early"))) << ending.errorString.toStdString();
    EXPECT_EQ(ending.status, 0);
}
