// SPDX-License-Identifier: MIT
// One HTTP exchange against servers that answer byte for byte as written
// here (lengths, chunks, interim answers, answers cut off or malformed) and
// against a real TLS server whose certificate is trusted, unknown, or for
// another name.
#include "net/HttpExchange.h"
#include "net/CountingBody.h"
#include "net/ExchangeEnding.h"
#include "support/HugeAnswerServer.h"
#include "support/ManualClock.h"
#include "support/PasswordProxy.h"
#include "support/ScopedVariable.h"
#include "support/TestCertificates.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

// Answers every request with `answer` as it is, then closes the connection
// (or leaves it open when told so). Keeps the request it received.
class RawServer {
public:
    RawServer(QByteArray answer, bool close = true) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, close] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, close] {
                    m_request += socket->readAll();
                    const qsizetype headEnd = m_request.indexOf("\r\n\r\n");
                    if (headEnd < 0 || socket->property("answered").toBool())
                        return;
                    const qsizetype at = m_request.indexOf("Content-Length: ");
                    const qint64 length = at < 0 || at > headEnd
                                              ? 0
                                              : m_request.mid(at + 16, 12).split('\r').first().toLongLong();
                    if (m_request.size() < headEnd + 4 + length)
                        return;
                    socket->setProperty("answered", true);
                    socket->write(m_answer);
                    if (close)
                        socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    QByteArray request() const { return m_request; }

private:
    QByteArray m_answer;
    QByteArray m_request;
    QTcpServer m_server;
};

using Ending = ExchangeEnding;

// Runs one exchange of `method` to `url` to its end.
Ending run(const QUrl& url, HttpBody body = {}, const QByteArray& method = "GET")
{
    HttpExchange exchange(method, url, {{"X-Test", "1"}}, std::move(body));
    return runToEnd(exchange);
}

} // namespace

TEST(HttpExchange, AnswersAreReadAsTheyAreFramed)
{
    using F = NetworkFailure;
    struct Row {
        const char* name;
        QByteArray answer;
        int status;
        QByteArray body;
        NetworkFailure failure;
        bool close = true;
        // The answer's Content-Type as read; null: not looked at.
        QByteArray contentType = {};
    };
    const QByteArray longHeader = "X-Long: " + QByteArray(70 * 1024, 'a') + "\r\n";
    QByteArray interimFlood;
    for (int i = 0; i < 50; ++i)
        interimFlood += "HTTP/1.1 102 Processing\r\n\r\n";
    const Row rows[] = {
        {"a body of an announced length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", F::none, true,
         "text/plain"},
        {"header names in any case", "HTTP/1.1 200 OK\r\ncONTENT-tYPE: text/plain\r\nCONTENT-LENGTH: 5\r\n\r\nhello",
         200, "hello", F::none},
        {"bytes after the announced length are not the body",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nhello", 200, "he", F::none},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
         "4;name=x\r\nwiki\r\n6\r\npedia \r\nC\r\nin \r\nchunks.\r\n0\r\nContent-Type: text/html\r\n\r\n",
         401, "wikipedia in \r\nchunks.", F::none, true, "text/plain"},
        {"a body that ends with the connection",
         "HTTP/1.0 403 Forbidden\r\nContent-Type: text/html\r\n\r\n<html>no</html>", 403, "<html>no</html>", F::none},
        {"an interim answer before the real one",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok", 200,
         "ok", F::none},
        // A value folded over lines is one value, its line break one blank.
        {"a folded header value and a status without a reason",
         "HTTP/1.1 204\r\nContent-Type: text/\r\n   plain\r\nX-After: 1\r\n\r\n", 204, "", F::none, true,
         "text/ plain"},
        {"a refusal cut short of its length keeps what came",
         "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\npartial", 502, "partial",
         F::closedEarly},
        {"a success cut short of its length is no whole answer",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\nabc", 200, "abc", F::closedEarly},
        {"a body cut inside a chunk keeps what came",
         "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
         "10\r\n{\"error\":",
         401, "{\"error\":", F::closedEarly},
        // Not one whole line came: there is no answer to speak of.
        {"closed inside the status line", "HTTP/1.1 40", 0, "", F::closedWithoutAnswer},
        {"closed inside a header line", "HTTP/1.1 401 Unauthorized\r\nContent-Ty", 0, "", F::closedEarly},
        {"closed inside a chunk's size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwiki\r\n1",
         200, "wiki", F::closedEarly},
        {"a connection closed before any answer", "", 0, "", F::closedWithoutAnswer},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nhello", 0, "",
         F::notHttp},
        {"interim answers that never end", interimFlood, 0, "", F::notHttp, false},
        {"an answer that is not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", 0, "", F::notHttp},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: -1\r\n\r\nabc", 0, "",
         F::notHttp},
        {"a head longer than 64 KB", "HTTP/1.1 200 OK\r\n" + longHeader + "Content-Length: 2\r\n\r\nok", 0, "",
         F::notHttp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer server(row.answer, row.close);
        const Ending ending = run(server.url(QStringLiteral("/v1/models?x=1")));
        EXPECT_EQ(ending.status, row.status);
        EXPECT_EQ(ending.body, row.body);
        // Every failure is told at once, by what came: none waits for a limit.
        EXPECT_EQ(ending.failure, row.failure) << ending.errorString.toStdString();
        EXPECT_EQ(ending.failure == NetworkFailure::none, ending.errorString.isEmpty())
            << ending.errorString.toStdString();
        if (!row.contentType.isNull()) {
            EXPECT_EQ(ending.contentType, row.contentType);
        }
    }
    {
        SCOPED_TRACE("a malformed chunk size");
        RawServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n");
        const Ending ending = run(server.url(QStringLiteral("/v1/models")));
        EXPECT_NE(ending.failure, NetworkFailure::none);
        EXPECT_NE(ending.failure, NetworkFailure::timedOut);
        EXPECT_TRUE(ending.body.isEmpty());
    }
}

// A header said twice with different values has no one value: a wait of 5 s
// and one of 600 s is no wait the client can tell.
TEST(HttpExchange, AHeaderSaidTwiceDifferentlyReadsAsItsListAndOnceOrTwiceAlikeAsItsValue)
{
    {
        RawServer server("HTTP/1.1 429 Too Many\r\nRetry-After: 5\r\nretry-after: 600\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(run(server.url(QStringLiteral("/"))).retryAfter, "5, 600");
    }
    {
        RawServer server("HTTP/1.1 429 Too Many\r\nRetry-After: 5\r\nRetry-After: 5\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(run(server.url(QStringLiteral("/"))).retryAfter, "5");
    }
}

// A refusal of 100 MB, a 401 or a proxy's 407, while the app's thread is
// busy (held here, as a loaded machine holds it): the connection takes no
// more than the cap and a read-ahead, and the exchange ends there.
TEST(HttpExchange, AHugeRefusalIsReadOnlyToItsCap)
{
    constexpr size_t kFarPastTheCap = 4 * 1024 * 1024;
    for (const int status : {401, 407}) {
        SCOPED_TRACE(status);
        HugeAnswerServer server("/v1/models", status, "text/html", 100 * 1024 * 1024, std::chrono::seconds(30));
        HttpExchange exchange("GET", QUrl(server.baseUrl() + QStringLiteral("/v1/models")), {}, {});
        exchange.setBodyCap(16 * 1024);
        bool ended = false;
        qint64 read = 0;
        QObject::connect(&exchange, &HttpExchange::readyRead, [&] { read += exchange.read(1 << 20).size(); });
        QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
        exchange.start();
        ASSERT_TRUE(waitUntil([&] { return server.sent() >= HugeAnswerServer::kFirstBytes || ended; }));
        server.release();
        const bool readOn = server.holdUntilSentOrStalled(kFarPastTheCap);
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        EXPECT_FALSE(readOn) << "the connection took " << server.sent() << " bytes while the app's thread was busy";
        EXPECT_LT(server.sent(), kFarPastTheCap);
        EXPECT_LE(read, 16 * 1024);
        if (status == 407) {
            EXPECT_EQ(exchange.failure(), NetworkFailure::proxyNeedsPassword);
        } else {
            EXPECT_TRUE(exchange.exceeded());
            EXPECT_EQ(exchange.status(), 401);
        }
    }
}

// An answer that keeps coming a byte at a time never stalls, and ends at the
// whole deadline all the same.
TEST(HttpExchange, ATrickleEndsAtTheWholeDeadline)
{
    std::atomic<bool> stop{false};
    LocalHttpServer http;
    http.server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return !stop.load() && sink.write("x", 1);
        });
    });
    http.start();
    HttpExchange exchange("GET", QUrl(http.baseUrl() + QStringLiteral("/v1/models")), {}, {});
    exchange.setStallLimit(1s);
    exchange.setDeadline(1500ms);
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::readyRead, [&] { exchange.read(1 << 20); });
    QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
    exchange.start();
    const bool finished = waitUntil([&] { return ended; }, 60s);
    stop = true;
    ASSERT_TRUE(finished);
    EXPECT_EQ(exchange.failure(), NetworkFailure::timedOut);
    EXPECT_TRUE(exchange.errorString().contains(QStringLiteral("within 1.5 s")))
        << exchange.errorString().toStdString();
}

// The whole deadline is counted on the exchange's clock: a server that takes
// the request and never answers ends the exchange as timed out when that
// clock passes the deadline, not a moment before, whatever the stall limit.
TEST(HttpExchange, TheWholeDeadlineIsCountedOnTheExchangesClock)
{
    RawServer server("", false);
    ManualClock clock;
    HttpExchange exchange("POST", server.url(QStringLiteral("/api/feedback")), {}, HttpBody());
    exchange.setClock(clock);
    exchange.setDeadline(60s);
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
    exchange.start();
    ASSERT_TRUE(waitUntil([&] { return server.request().contains("\r\n\r\n"); }));
    clock.advance(59999ms);
    EXPECT_FALSE(ended);
    clock.advance(1ms);
    ASSERT_TRUE(ended);
    EXPECT_EQ(exchange.failure(), NetworkFailure::timedOut);
    EXPECT_TRUE(exchange.errorString().contains(QStringLiteral("within 60 s"))) << exchange.errorString().toStdString();
}

TEST(HttpExchange, TheRequestGoesAsWrittenWithItsBodyFromMemoryAndFromAFile)
{
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray audio;
    for (int i = 0; i < 300 * 1024; ++i)
        audio.append(char(i * 7 + 3)); // every byte value, and more than a socket takes at once
    QFile write(dir.filePath(QStringLiteral("a.wav")));
    ASSERT_TRUE(write.open(QIODevice::WriteOnly));
    write.write(audio);
    write.close();
    auto file = std::make_unique<QFile>(write.fileName());
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));

    HttpBody body;
    body.append(QByteArray("head:"));
    body.append(std::move(file), audio.size());
    body.append(QByteArray(":tail"));
    const Ending ending = run(server.url(QStringLiteral("/v1/audio/transcriptions")), std::move(body), "POST");
    EXPECT_EQ(ending.status, 200);
    EXPECT_EQ(ending.failure, NetworkFailure::none) << ending.errorString.toStdString();
    const QByteArray request = server.request();
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    const QByteArray head = request.left(headEnd);
    EXPECT_TRUE(head.startsWith("POST /v1/audio/transcriptions HTTP/1.1\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nX-Test: 1\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nContent-Length: " + QByteArray::number(audio.size() + 10))) << head.constData();
    EXPECT_TRUE(request.mid(headEnd + 4) == "head:" + audio + ":tail") << "the body did not arrive whole";
}

TEST(HttpExchange, AFileShorterThanItsAnnouncedSizeIsNotSentAsAWholeRequest)
{
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile write(dir.filePath(QStringLiteral("short.wav")));
    ASSERT_TRUE(write.open(QIODevice::WriteOnly));
    write.write("1234");
    write.close();
    auto file = std::make_unique<QFile>(write.fileName());
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));
    HttpBody body;
    body.append(std::move(file), 1000); // the file was cut after its size was taken
    const Ending ending = run(server.url(QStringLiteral("/v1/audio/transcriptions")), std::move(body), "POST");
    EXPECT_EQ(ending.failure, NetworkFailure::requestUnsendable);
    EXPECT_TRUE(ending.errorString.contains(QStringLiteral("996 bytes early"))) << ending.errorString.toStdString();
}

TEST(HttpExchange, AStalledAnswerEndsAtTheStallLimit)
{
    // The head, then nothing, on a connection left open.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false);
    HttpExchange exchange("GET", server.url(QStringLiteral("/v1/models")), {}, {});
    exchange.setStallLimit(300ms);
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
    exchange.start();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 30s));
    EXPECT_EQ(exchange.failure(), NetworkFailure::timedOut);
    EXPECT_EQ(exchange.status(), 200);
    EXPECT_TRUE(exchange.errorString().contains(QStringLiteral("0.3 s"))) << exchange.errorString().toStdString();
}

namespace {

// The bytes a connection's end holds in the kernel: sent and not yet taken
// by the peer (`unacknowledged`), and come and not yet read (`unread`).
struct TcpQueues {
    qint64 unacknowledged = -1;
    qint64 unread = -1;
};

// The queues of the connection from `localPort` to `remotePort` on
// 127.0.0.1, read from the kernel's table; -1 while it has no such line.
TcpQueues tcpQueues(quint16 localPort, quint16 remotePort)
{
    // Lines of /proc/net/tcp: "sl local_address rem_address st tx:rx ...",
    // the addresses as hex "ADDR:PORT", the queues as hex counts.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray local = ":" + QByteArray::number(localPort, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = ":" + QByteArray::number(remotePort, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || !fields.at(1).endsWith(local) || !fields.at(2).endsWith(remote))
            continue;
        const QList<QByteArray> queues = fields.at(4).split(':');
        if (queues.size() == 2)
            return {queues.at(0).toLongLong(nullptr, 16), queues.at(1).toLongLong(nullptr, 16)};
    }
    return {};
}

// Answers the first request with `first` at once and `rest` only when told
// (sendRest()), on a connection it leaves open.
class TwoPartServer {
public:
    TwoPartServer(QByteArray first, QByteArray rest) : m_first(std::move(first)), m_rest(std::move(rest))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            if (m_socket) {
                socket->abort();
                return;
            }
            m_socket = socket;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { m_closedByClient = true; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_asked += socket->readAll();
                if (m_asked.contains("\r\n\r\n") && !socket->property("answered").toBool()) {
                    socket->setProperty("answered", true);
                    socket->write(m_first);
                    socket->flush();
                }
            });
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void sendRest()
    {
        m_socket->write(m_rest);
        m_socket->flush();
    }
    // Everything written went out, the client's end took it all, and its
    // reader read it out of the kernel: the bytes sit in the client now.
    bool sentAndReadByTheClient() const
    {
        if (!m_socket || m_socket->bytesToWrite() > 0)
            return false;
        const TcpQueues server = tcpQueues(m_socket->localPort(), m_socket->peerPort());
        const TcpQueues client = tcpQueues(m_socket->peerPort(), m_socket->localPort());
        return server.unacknowledged == 0 && client.unread == 0;
    }
    bool closedByClient() const { return m_closedByClient; }

private:
    QByteArray m_first;
    QByteArray m_rest;
    QByteArray m_asked;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    bool m_closedByClient = false;
};

} // namespace

// A reader that takes nothing pauses the transfer once the read-ahead is
// full; a piece that comes meanwhile is held by libcurl and handed over
// inside the read that lets the transfer go on. When that piece passes the
// answer's cap, the exchange ends there, at that read, as too large, and
// lets the connection go: it does not wait for its stall limit or deadline
// (neither is reached here: the clock is never moved, and the stall limit is
// far longer than the test waits).
TEST(HttpExchange, AnAnswerPassingItsCapInThePieceHeldByAPauseEndsAtTheReadThatLetsItGoOn)
{
    constexpr qint64 kReadAhead = HttpExchange::kReadAheadBytes;
    constexpr qint64 kCap = kReadAhead + 100;
    constexpr qint64 kRest = 1000;
    // The answer announces far more than comes: only the end of the
    // exchange ends it.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                            + QByteArray::number(100 * kReadAhead) + "\r\n\r\n";
    TwoPartServer server(head + QByteArray(kReadAhead, 'a'), QByteArray(kRest, 'b'));
    ManualClock clock;
    HttpExchange exchange("GET", server.url(QStringLiteral("/v1/models")), {}, {});
    exchange.setClock(clock);
    exchange.setDeadline(60s);
    exchange.setStallLimit(10min);
    exchange.setBodyCap(kCap);
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
    exchange.start();

    // Nothing is read until the read-ahead is full.
    ASSERT_TRUE(waitUntil([&] { return exchange.bytesAvailable() >= kReadAhead || ended; }, 30s));
    ASSERT_FALSE(ended) << exchange.errorString().toStdString();
    ASSERT_EQ(exchange.bytesAvailable(), kReadAhead);
    // The piece that passes the cap comes, and the client takes it out of
    // the connection: the exchange has no room for it, so libcurl holds it
    // with the transfer paused.
    server.sendRest();
    ASSERT_TRUE(waitUntil([&] { return server.sentAndReadByTheClient() || ended; }, 30s));
    ASSERT_FALSE(ended) << exchange.errorString().toStdString();
    ASSERT_EQ(exchange.bytesAvailable(), kReadAhead);

    QByteArray body = exchange.read(kReadAhead);
    ASSERT_TRUE(waitUntil([&] { return ended; }, 30s)) << "the exchange waits after the read that passed its cap";
    body += exchange.read(kCap);
    EXPECT_EQ(exchange.failure(), NetworkFailure::tooLarge);
    EXPECT_EQ(exchange.errorString(), QStringLiteral("The answer (HTTP status 200) is larger than 65636 bytes."));
    EXPECT_TRUE(exchange.exceeded());
    EXPECT_EQ(exchange.status(), 200);
    EXPECT_EQ(body, QByteArray(kReadAhead, 'a') + QByteArray(kCap - kReadAhead, 'b'));
    EXPECT_TRUE(waitUntil([&] { return server.closedByClient(); }, 30s)) << "the connection is still held";
}

// An https upload is read from its source only as it goes out: to a server
// that takes the connection and then reads nothing, the client reads no more
// of a 64 MB body than the connection's buffers hold, then stalls.
TEST(HttpExchange, AnHttpsUploadIsReadFromItsSourceOnlyAsItGoesOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeCertificate(dir.path(), QStringLiteral("IP:127.0.0.1")));
    // Python's TLS server: the handshake, then nothing is read.
    QProcess server;
    server.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import socket, ssl, sys, time\n"
                                 "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                                 "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                                 "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)\n"
                                 "print(s.getsockname()[1], flush=True)\n"
                                 "conn, _ = s.accept()\n"
                                 "t = c.wrap_socket(conn, server_side=True)\n"
                                 "time.sleep(120)\n"),
                  dir.filePath(QStringLiteral("cert.pem")), dir.filePath(QStringLiteral("key.pem"))});
    ASSERT_TRUE(server.waitForReadyRead(30000));
    const int port = server.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    TrustedCertificate trusted(dir.filePath(QStringLiteral("cert.pem")));

    constexpr qint64 kBody = 64 * 1024 * 1024;
    qint64 taken = 0;
    HttpBody body;
    body.append(std::make_unique<CountingBody>(kBody, taken), kBody);
    HttpExchange exchange("POST", QUrl(QStringLiteral("https://127.0.0.1:%1/v1/audio/transcriptions").arg(port)),
                          {{"Content-Type", "application/octet-stream"}}, std::move(body));
    exchange.setStallLimit(1s);
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
    exchange.start();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 120s));
    server.kill();
    server.waitForFinished(10000);
    EXPECT_EQ(exchange.failure(), NetworkFailure::timedOut) << exchange.errorString().toStdString();
    EXPECT_LT(taken, 24 * 1024 * 1024) << "the body was read ahead of the connection";
}

namespace {

// A TLS server (the openssl command's) that serves files from a folder with
// a certificate made for it; each instance its own port and files.
class TlsServer {
public:
    // `subjectAltName` as openssl writes it, e.g. "IP:127.0.0.1".
    explicit TlsServer(const QString& subjectAltName)
    {
        const QString www = m_dir.filePath(QStringLiteral("www"));
        QDir().mkpath(www + QStringLiteral("/v1"));
        QFile models(www + QStringLiteral("/v1/models"));
        if (models.open(QIODevice::WriteOnly))
            models.write(R"({"object":"list","data":[]})");
        models.close();
        m_certificate = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        if (!makeCertificate(m_dir.path(), subjectAltName))
            return;
        m_process.setWorkingDirectory(www);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("openssl"),
                        {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("-cert"), m_certificate, QStringLiteral("-key"), key, QStringLiteral("-WWW")});
        // It says where it listens: "ACCEPT 127.0.0.1:<port>".
        QByteArray said;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // On a loaded machine it may print nothing for more than a second:
        // only a server that ended, or the deadline, ends the wait.
        while (m_port == 0 && std::chrono::steady_clock::now() < deadline
               && m_process.state() != QProcess::NotRunning) {
            if (!m_process.waitForReadyRead(1000))
                continue;
            said += m_process.readAll();
            const qsizetype at = said.indexOf("ACCEPT ");
            const qsizetype end = said.indexOf('\n', at);
            if (at >= 0 && end > at) {
                const QByteArray address = said.mid(at, end - at).trimmed();
                m_port = address.mid(address.lastIndexOf(':') + 1).toInt();
            }
        }
    }
    ~TlsServer()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool isListening() const { return m_port > 0; }
    QString certificate() const { return m_certificate; }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path)); }

private:
    QTemporaryDir m_dir;
    QString m_certificate;
    QProcess m_process;
    int m_port = 0;
};

} // namespace

TEST(HttpExchange, HttpsIsReadOnlyFromAServerWhoseCertificateIsTrustedForItsName)
{
    {
        TlsServer server(QStringLiteral("IP:127.0.0.1"));
        ASSERT_TRUE(server.isListening());
        {
            TrustedCertificate trusted(server.certificate());
            const Ending ending = run(server.url(QStringLiteral("/v1/models")));
            EXPECT_EQ(ending.failure, NetworkFailure::none) << ending.errorString.toStdString();
            EXPECT_EQ(ending.status, 200);
            EXPECT_EQ(ending.body, R"({"object":"list","data":[]})");
        }
        // The same server, its certificate not trusted: nothing is read.
        const Ending unknown = run(server.url(QStringLiteral("/v1/models")));
        EXPECT_EQ(unknown.failure, NetworkFailure::certificateNotTrusted) << unknown.errorString.toStdString();
        EXPECT_EQ(unknown.status, 0);
        EXPECT_TRUE(unknown.body.isEmpty());
        EXPECT_TRUE(unknown.errorString.contains(QStringLiteral("secure connection was refused")))
            << unknown.errorString.toStdString();
    }
    {
        // A trusted certificate made for another name.
        TlsServer elsewhere(QStringLiteral("DNS:api.example.test"));
        ASSERT_TRUE(elsewhere.isListening());
        TrustedCertificate trusted(elsewhere.certificate());
        const Ending ending = run(elsewhere.url(QStringLiteral("/v1/models")));
        EXPECT_EQ(ending.failure, NetworkFailure::certificateNotTrusted) << ending.errorString.toStdString();
        EXPECT_TRUE(ending.body.isEmpty());
    }
}

namespace {

// A forward proxy that answers a request in absolute form itself and a
// CONNECT with `connectAnswer`; it keeps what it was asked.
class RecordingProxy {
public:
    explicit RecordingProxy(QByteArray connectAnswer) : m_connectAnswer(std::move(connectAnswer))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray bytes = socket->readAll();
                if (socket->property("tunnel").toBool()) {
                    // A TLS handshake through the tunnel is closed at once:
                    // the tunnel is what is looked at.
                    socket->disconnectFromHost();
                    return;
                }
                m_asked += bytes;
                if (!m_asked.contains("\r\n\r\n"))
                    return;
                if (m_asked.startsWith("CONNECT ")) {
                    socket->setProperty("tunnel", true);
                    socket->write(m_connectAnswer);
                    if (!m_connectAnswer.startsWith("HTTP/1.1 200"))
                        socket->disconnectFromHost();
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nthrough the proxy");
                socket->disconnectFromHost();
            });
        });
    }
    QByteArray address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()).toLatin1(); }
    QByteArray asked() const { return m_asked; }

private:
    QByteArray m_connectAnswer;
    QByteArray m_asked;
    QTcpServer m_server;
};

} // namespace

// A machine whose network is reached through a proxy names it in the
// environment: plain http goes to it in absolute form, https through a
// CONNECT tunnel; no_proxy names what goes direct as the curl command reads
// it ("*" for everything, a domain with or without its leading dot).
// Without a proxy variable libcurl reads, the desktop's proxy settings are
// used (Qt's, through libproxy: this machine's reads HTTP_PROXY, which
// libcurl leaves alone), and a NO_PROXY alone does not turn them off. Names
// under "localhost" reach 127.0.0.1 without a resolver, so the direct rows
// stay on this machine.
TEST(HttpExchange, TheEnvironmentsProxyCarriesTheRequestUnlessNoProxyNamesTheHost)
{
    RawServer origin("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
    const QString port = QString::number(origin.url(QStringLiteral("/")).port());
    const QString plain = QStringLiteral("http://api.example.localhost:%1/v1/models").arg(port);
    const QByteArray absolute = "GET " + plain.toLatin1() + " HTTP/1.1\r\n";
    struct Row {
        const char* name;
        const char* variable;
        QString url;
        const char* noProxyVariable;
        QByteArray noProxy;
        QByteArray asked; // the start of what the proxy was asked; "" for nothing
        QByteArray body;
        NetworkFailure failure;
    };
    const Row rows[] = {
        {"plain http in absolute form", "http_proxy", plain, "no_proxy", "", absolute, "through the proxy",
         NetworkFailure::none},
        {"https through a tunnel", "https_proxy", QStringLiteral("https://api.example.localhost/v1/models"), "no_proxy",
         "", "CONNECT api.example.localhost:443 HTTP/1.", "", NetworkFailure::closedWithoutAnswer},
        {"no_proxy=*", "http_proxy", plain, "no_proxy", "*", "", "direct", NetworkFailure::none},
        {"no_proxy with a leading dot", "http_proxy", plain, "no_proxy", ".example.localhost", "", "direct",
         NetworkFailure::none},
        {"no_proxy naming the domain", "http_proxy", plain, "no_proxy", "example.localhost", "", "direct",
         NetworkFailure::none},
        {"no_proxy naming another host", "http_proxy", plain, "no_proxy", "other.example.localhost,elsewhere.test",
         absolute, "through the proxy", NetworkFailure::none},
        {"the desktop's proxy", "HTTP_PROXY", plain, "no_proxy", "", absolute, "through the proxy",
         NetworkFailure::none},
        {"the desktop's proxy with a NO_PROXY naming another host", "HTTP_PROXY", plain, "NO_PROXY", "elsewhere.test",
         absolute, "through the proxy", NetworkFailure::none},
        {"the desktop's proxy with a NO_PROXY naming the host", "HTTP_PROXY", plain, "NO_PROXY", "example.localhost",
         "", "direct", NetworkFailure::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingProxy proxy("HTTP/1.1 200 Connection established\r\n\r\n");
        ScopedVariable http("http_proxy", nullptr);
        ScopedVariable httpUpper("HTTP_PROXY", nullptr);
        ScopedVariable https("https_proxy", nullptr);
        ScopedVariable upper("HTTPS_PROXY", nullptr);
        ScopedVariable noProxyLower("no_proxy", nullptr);
        ScopedVariable noProxyUpper("NO_PROXY", nullptr);
        ScopedVariable set(row.variable, proxy.address().constData());
        ScopedVariable noProxy(row.noProxyVariable, row.noProxy.isEmpty() ? nullptr : row.noProxy.constData());
        const Ending ending = run(QUrl(row.url));
        if (row.asked.isEmpty())
            EXPECT_TRUE(proxy.asked().isEmpty()) << proxy.asked().constData();
        else
            EXPECT_TRUE(proxy.asked().startsWith(row.asked)) << proxy.asked().constData();
        EXPECT_EQ(ending.body, row.body);
        if (row.failure == NetworkFailure::none)
            EXPECT_EQ(ending.failure, NetworkFailure::none) << ending.errorString.toStdString();
        else
            EXPECT_NE(ending.failure, NetworkFailure::none);
    }
}

namespace {

// A port on this machine where nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

// A proxy that cannot be reached is told as the proxy, not as the server;
// without a proxy, or with no_proxy naming the host, the same refused
// connection is the server's.
TEST(HttpExchange, AProxyThatCannotBeReachedIsNamedRatherThanTheServer)
{
    const QByteArray downProxy = "http://127.0.0.1:" + QByteArray::number(closedPort());
    const QString downServer = QStringLiteral("http://api.example.localhost:%1/v1/models").arg(closedPort());
    struct Row {
        const char* name;
        const char* variable;
        QByteArray proxy;
        QByteArray noProxy;
        QString url;
        NetworkFailure failure;
    };
    const Row rows[] = {
        {"https through a proxy that is down", "https_proxy", downProxy, "",
         QStringLiteral("https://api.example.localhost/v1/models"), NetworkFailure::proxyUnreachable},
        {"plain http through a proxy that is down", "http_proxy", downProxy, "", downServer,
         NetworkFailure::proxyUnreachable},
        {"through all_proxy", "all_proxy", downProxy, "", downServer, NetworkFailure::proxyUnreachable},
        {"no_proxy naming the server", "http_proxy", downProxy, "example.localhost", downServer,
         NetworkFailure::cannotConnect},
        {"no proxy at all", "http_proxy", "", "", downServer, NetworkFailure::cannotConnect},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedVariable http("http_proxy", nullptr);
        ScopedVariable https("https_proxy", nullptr);
        ScopedVariable upper("HTTPS_PROXY", nullptr);
        ScopedVariable all("all_proxy", nullptr);
        ScopedVariable allUpper("ALL_PROXY", nullptr);
        ScopedVariable noProxyUpper("NO_PROXY", nullptr);
        ScopedVariable set(row.variable, row.proxy.isEmpty() ? nullptr : row.proxy.constData());
        ScopedVariable noProxy("no_proxy", row.noProxy.isEmpty() ? nullptr : row.noProxy.constData());
        const Ending ending = run(QUrl(row.url));
        EXPECT_EQ(ending.failure, row.failure) << ending.errorString.toStdString();
        EXPECT_EQ(ending.status, 0);
    }
}

// A proxy that asks for a password, or refuses the tunnel, is told as such.
TEST(HttpExchange, AProxyAskingForAPasswordOrRefusingIsNamed)
{
    struct Row {
        const char* name;
        QByteArray answer;
        NetworkFailure failure;
    };
    const Row rows[] = {
        {"a password",
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
         "Content-Length: 0\r\n\r\n",
         NetworkFailure::proxyNeedsPassword},
        {"a refusal", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", NetworkFailure::proxyRefused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingProxy proxy(row.answer);
        ScopedVariable https("https_proxy", proxy.address().constData());
        ScopedVariable noProxy("no_proxy", nullptr);
        const Ending ending = run(QUrl(QStringLiteral("https://api.example.localhost/v1/models")));
        EXPECT_EQ(ending.failure, row.failure) << ending.errorString.toStdString();
        EXPECT_EQ(ending.status, 0);
    }
}

// A proxy address libcurl cannot use (it cannot read it, or its scheme is
// no proxy's) ends the request as a proxy setting that cannot be used, and
// the exchange's words, which every log line about it quotes, hold nothing
// of the password libcurl's own words would quote with the address.
TEST(HttpExchange, AProxyAddressThatCannotBeUsedIsToldWithoutItsPassword)
{
    const QByteArray port = QByteArray::number(closedPort());
    const QByteArray rows[] = {
        "http://user:PASSWORD@[::1",
        "http://user:PASSWORD@127.0.0.1:65536",
        "gopher://user:PASSWORD@127.0.0.1:" + port,
        "http://user:PASS/WORD@127.0.0.1:" + port,
        "user:PASSWORD@127.0.0.1:99999",
    };
    for (const QByteArray& proxy : rows) {
        SCOPED_TRACE(proxy.constData());
        for (const QByteArray method : {"POST", "GET"}) {
            SCOPED_TRACE(method.constData());
            HttpProxyOnly proxied(proxy.constData());
            HttpBody body;
            if (method == "POST")
                body.append("a recording");
            const Ending ending = run(QUrl(QStringLiteral("http://api.example.localhost/v1/audio/transcriptions")),
                                      std::move(body), method);
            EXPECT_EQ(ending.failure, NetworkFailure::proxyUnusable) << ending.errorString.toStdString();
            EXPECT_TRUE(ending.errorString.startsWith(QStringLiteral("The proxy setting cannot be used: ")))
                << ending.errorString.toStdString();
            for (const char* secret : {"PASSWORD", "PASS/", "WORD", "user:"})
                EXPECT_FALSE(ending.errorString.contains(QLatin1String(secret))) << ending.errorString.toStdString();
        }
    }
}

// A proxy for plain http that asks for a password in a scheme other than
// Basic is answered in its scheme with the password its address carries
// (libcurl reads it from http_proxy): the request goes first without one,
// then once with it, and the server's answer comes through. A password the
// proxy refuses, or none, ends the exchange as the proxy asking for one.
// A request that may go only once (a POST: a recording) is answered the same
// way: the proxy read its body and passed nothing on, so the body goes again
// with the password, and what the proxy carries on has it once, whole.
TEST(HttpExchange, APlainHttpProxyAskingForAPasswordInItsOwnSchemeIsAnsweredWithTheOneItsAddressCarries)
{
    using Scheme = PasswordProxy::Scheme;
    const QString url = QStringLiteral("http://api.example.localhost/v1/models");
    // More than one upload buffer, read from a device as a recording is.
    QByteArray recording(HttpExchange::kUploadBufferBytes + 40 * 1024, '\0');
    for (qsizetype i = 0; i < recording.size(); ++i)
        recording[i] = char('a' + i % 23);
    struct Row {
        const char* name;
        Scheme scheme;
        const char* password; // null: none in the proxy's address
        QByteArray body;
        NetworkFailure failure;
        // The scheme of each request's Proxy-Authorization, in order ("" for
        // none).
        QByteArrayList schemes;
        QByteArray method = "GET";
    };
    const Row rows[] = {
        {"Basic with the right password",
         Scheme::basic,
         PasswordProxy::kPassword,
         "through the proxy",
         NetworkFailure::none,
         {"", "Basic"}},
        {"Digest with the right password",
         Scheme::digest,
         PasswordProxy::kPassword,
         "through the proxy",
         NetworkFailure::none,
         {"", "Digest"}},
        {"Digest with a wrong password",
         Scheme::digest,
         "wrong",
         "",
         NetworkFailure::proxyNeedsPassword,
         {"", "Digest"}},
        {"Digest without a password", Scheme::digest, nullptr, "", NetworkFailure::proxyNeedsPassword, {""}},
        {"NTLM with the right user",
         Scheme::ntlm,
         PasswordProxy::kPassword,
         "through the proxy",
         NetworkFailure::none,
         {"", "NTLM", "NTLM"}},
        {"a POST, Basic with the right password",
         Scheme::basic,
         PasswordProxy::kPassword,
         "through the proxy",
         NetworkFailure::none,
         {"", "Basic"},
         "POST"},
        {"a POST, Digest with the right password",
         Scheme::digest,
         PasswordProxy::kPassword,
         "through the proxy",
         NetworkFailure::none,
         {"", "Digest"},
         "POST"},
        {"a POST, NTLM with the right user",
         Scheme::ntlm,
         PasswordProxy::kPassword,
         "through the proxy",
         NetworkFailure::none,
         {"", "NTLM", "NTLM"},
         "POST"},
        {"a POST, Digest with a wrong password",
         Scheme::digest,
         "wrong",
         "",
         NetworkFailure::proxyNeedsPassword,
         {"", "Digest"},
         "POST"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PasswordProxy proxy(row.scheme);
        HttpProxyOnly proxied(proxy.address(row.password).constData());
        const bool posts = row.method == "POST";
        HttpBody body;
        if (posts) {
            auto device = std::make_unique<QBuffer>();
            device->setData(recording);
            device->open(QIODevice::ReadOnly);
            body.append(std::move(device), recording.size());
        }
        HttpExchange exchange(row.method, QUrl(url), {{"Content-Type", "application/octet-stream"}}, std::move(body));
        ASSERT_EQ(exchange.delivery(), posts ? HttpExchange::Delivery::atMostOnce : HttpExchange::Delivery::mayRepeat);
        const Ending ending = runToEnd(exchange);
        EXPECT_EQ(ending.failure, row.failure) << ending.errorString.toStdString();
        EXPECT_EQ(ending.body, row.body);
        EXPECT_EQ(ending.status, row.failure == NetworkFailure::none ? 200 : 0);
        EXPECT_EQ(ending.errorString, row.failure == NetworkFailure::none
                                          ? QString()
                                          : QStringLiteral("The proxy asks for a password (HTTP 407)."));
        QByteArrayList schemes;
        for (const QByteArray& authorization : proxy.authorizations())
            schemes.append(authorization.split(' ').constFirst());
        EXPECT_EQ(schemes, row.schemes) << proxy.authorizations().join(" | ").constData();
        for (const QByteArray& line : proxy.requestLines())
            EXPECT_EQ(line, row.method + " " + url.toLatin1() + " HTTP/1.1");
        // What went past the proxy: the request once, its body whole.
        const QByteArrayList carried = proxy.carriedBodies();
        if (row.failure != NetworkFailure::none)
            EXPECT_TRUE(carried.isEmpty());
        else
            EXPECT_TRUE(carried == QByteArrayList{posts ? recording : QByteArray()})
                << carried.size() << " carried, the first of " << carried.value(0).size() << " bytes";
    }
}
