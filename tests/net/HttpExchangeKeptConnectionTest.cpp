// SPDX-License-Identifier: MIT
// Requests on the shared session's kept connection when the server closes it
// as it is reused, sent again only where the server cannot have taken them,
// and a form's file that cannot be read whole.
#include "net/ExchangeEnding.h"
#include "net/HttpExchange.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <sys/socket.h>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

// Keeps its first connection open after the first answer and ends it,
// unanswered, as the next request on it comes: once it took that request
// whole (a server that dies after taking an upload, a balancer's idle limit
// passing while the service is silent), or as soon as its head came, the
// body unread (a server whose idle limit ends the connection as the client
// reuses it). Every later connection is answered "second", and its request
// kept.
class ClosingWhenReusedServer {
public:
    enum class Close { afterTakingItWhole, beforeReadingIt };

    explicit ClosingWhenReusedServer(Close close = Close::afterTakingItWhole) : m_close(close)
    {
        m_server.listen(QHostAddress::LocalHost);
        // A small receive buffer, inherited by every connection: a body much
        // larger than the buffers of both ends cannot have gone out whole
        // when the server stops reading at its head.
        const int buffer = 64 * 1024;
        ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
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
    // Requests whose head came, on any connection.
    int requests() const { return m_requests; }
    // The request a later connection carried.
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
            const int answered = socket->property("answered").toInt();
            const bool closing = index == 0 && answered == 1;
            if (!socket->property("counted").toBool()) {
                socket->setProperty("counted", true);
                ++m_requests;
            }
            if (closing && m_close == Close::beforeReadingIt) {
                socket->abort();
                return;
            }
            // Only the head is looked at: a body of megabytes coming in
            // small pieces would otherwise be gone through at every piece.
            const QByteArray head = pending.left(headEnd).toLower();
            const qsizetype at = head.indexOf("content-length: ");
            const qint64 length = at < 0 ? 0 : head.mid(at + 16, 12).split('\r').first().toLongLong();
            if (pending.size() < headEnd + 4 + length)
                return;
            const QByteArray request = pending.left(headEnd + 4 + length);
            pending.remove(0, request.size());
            socket->setProperty("answered", answered + 1);
            socket->setProperty("counted", false);
            if (index == 0 && answered == 0) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst");
            } else if (closing) {
                socket->disconnectFromHost();
                return;
            } else {
                m_retried = request;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond");
            }
        }
    }

    Close m_close;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_connections = 0;
    int m_requests = 0;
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

// A recording sent on the kept connection of an earlier request, which the
// server ends without an answer: taken whole, it may have been transcribed
// (and billed), so it is not sent again and ends as closed without an
// answer; ended before it was read (a body far larger than both ends'
// buffers, its head alone read), it cannot have been, so it goes once more
// on a new connection, whole. A request that may repeat (a GET) goes again
// either way.
TEST(HttpExchangeKeptConnection, ARequestGoesAgainOnlyWhereTheServerCannotHaveTakenIt)
{
    using Close = ClosingWhenReusedServer::Close;
    using Delivery = HttpExchange::Delivery;
    struct Row {
        const char* name;
        Close close;
        bool asForm;
        QByteArray method;
        Delivery delivery;
        int bytes;
        bool sentAgain;
    };
    const Row rows[] = {
        {"a recording taken whole", Close::afterTakingItWhole, false, "POST", Delivery::atMostOnce, 300 * 1024, false},
        {"a form taken whole", Close::afterTakingItWhole, true, "POST", Delivery::atMostOnce, 300 * 1024, false},
        {"a recording dropped before it was read", Close::beforeReadingIt, false, "POST", Delivery::atMostOnce,
         8 * 1024 * 1024, true},
        {"a form dropped before it was read", Close::beforeReadingIt, true, "POST", Delivery::atMostOnce,
         8 * 1024 * 1024, true},
        {"a request that may repeat, taken whole", Close::afterTakingItWhole, false, "GET", Delivery::mayRepeat, 0,
         true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray audio = patternedBytes(row.bytes);
        ClosingWhenReusedServer server(row.close);
        HttpExchange first("GET", server.url(QStringLiteral("/v1/models")), {}, HttpBody());
        const ExchangeEnding firstEnding = runToEnd(first);
        ASSERT_EQ(firstEnding.status, 200) << firstEnding.errorString.toStdString();

        HttpBody body;
        HttpForm form;
        if (!audio.isEmpty()) {
            std::unique_ptr<QFile> file = openWritten(dir.filePath(QStringLiteral("take.wav")), audio);
            ASSERT_NE(file, nullptr);
            if (row.asForm) {
                form.addField("model", "whisper-1");
                form.addFile("file", "take.wav", "audio/wav", std::move(file), audio.size());
            } else {
                body.append(std::move(file), audio.size());
            }
        }
        HttpExchange second(row.method, server.url(QStringLiteral("/v1/audio/transcriptions")), {}, std::move(body));
        second.setDelivery(row.delivery);
        if (row.asForm)
            second.setForm(std::move(form));
        const ExchangeEnding ending = runToEnd(second);

        if (!row.sentAgain) {
            EXPECT_EQ(ending.failure, NetworkFailure::closedWithoutAnswer) << ending.errorString.toStdString();
            EXPECT_EQ(ending.status, 0);
            EXPECT_EQ(server.requests(), 2) << "the request went again";
            EXPECT_TRUE(server.retried().isEmpty());
            continue;
        }
        EXPECT_EQ(ending.status, 200) << ending.errorString.toStdString();
        EXPECT_EQ(ending.body, "second");
        EXPECT_EQ(server.requests(), 3) << "the request did not go again, once";
        const QByteArray retried = server.retried();
        const QByteArray sentBody = retried.mid(retried.indexOf("\r\n\r\n") + 4);
        if (row.asForm) {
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
