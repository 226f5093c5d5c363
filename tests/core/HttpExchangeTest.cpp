// SPDX-License-Identifier: MIT
// One HTTP exchange against servers that answer byte for byte as written
// here (lengths, chunks, interim answers, answers cut off or malformed) and
// against a real TLS server whose certificate is trusted, unknown, or for
// another name.
#include "core/HttpExchange.h"
#include "support/TestCertificates.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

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

struct Ending {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QByteArray contentType;
};

// Runs one exchange to its end, reading every body byte as it comes.
Ending run(const QUrl& url, HttpBody body = {}, const QByteArray& method = "GET")
{
    HttpExchange exchange(method, url, {{"X-Test", "1"}}, std::move(body));
    Ending ending;
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::readyRead, [&] { ending.body += exchange.read(1 << 20); });
    QObject::connect(&exchange, &HttpExchange::finished, [&] {
        ending.body += exchange.read(1 << 20);
        ended = true;
    });
    exchange.start();
    EXPECT_TRUE(waitUntil([&] { return ended; }, 30s));
    ending.status = exchange.status();
    ending.error = exchange.error();
    ending.errorString = exchange.errorString();
    ending.contentType = exchange.header("content-type");
    return ending;
}

} // namespace

TEST(HttpExchange, AnswersAreReadAsTheyAreFramed)
{
    struct Row {
        const char* name;
        QByteArray answer;
        int status;
        QByteArray body;
        QNetworkReply::NetworkError error;
    };
    const QByteArray longHeader = "X-Long: " + QByteArray(70 * 1024, 'a') + "\r\n";
    const Row rows[] = {
        {"a body of an announced length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello", 200, "hello",
         QNetworkReply::NoError},
        {"bytes after the announced length are not the body",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nhello", 200, "he",
         QNetworkReply::NoError},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
         "4;name=x\r\nwiki\r\n6\r\npedia \r\nC\r\nin \r\nchunks.\r\n0\r\nX-Trailer: 1\r\n\r\n",
         401, "wikipedia in \r\nchunks.", QNetworkReply::NoError},
        {"chunks win over a length beside them",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\n",
         200, "abc", QNetworkReply::NoError},
        {"a body that ends with the connection",
         "HTTP/1.0 403 Forbidden\r\nContent-Type: text/html\r\n\r\n<html>no</html>", 403, "<html>no</html>",
         QNetworkReply::NoError},
        {"an interim answer before the real one",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok", 200,
         "ok", QNetworkReply::NoError},
        {"a folded header value and a status without a reason", "HTTP/1.1 204\r\nContent-Type: text/\r\n plain\r\n\r\n",
         204, "", QNetworkReply::NoError},
        {"a body cut short of its length keeps what came",
         "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\npartial", 502, "partial",
         QNetworkReply::RemoteHostClosedError},
        {"a body cut inside a chunk keeps what came",
         "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
         "10\r\n{\"error\":",
         401, "{\"error\":", QNetworkReply::RemoteHostClosedError},
        {"a connection closed before any answer", "", 0, "", QNetworkReply::RemoteHostClosedError},
        {"an answer that is not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", 0, "", QNetworkReply::ProtocolFailure},
        {"a chunk size that is not a number",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 200,
         "", QNetworkReply::ProtocolFailure},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: -1\r\n\r\nabc", 200, "",
         QNetworkReply::ProtocolFailure},
        {"a head longer than 64 KB", "HTTP/1.1 200 OK\r\n" + longHeader + "Content-Length: 2\r\n\r\nok", 0, "",
         QNetworkReply::ProtocolFailure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer server(row.answer);
        const Ending ending = run(server.url(QStringLiteral("/v1/models?x=1")));
        EXPECT_EQ(ending.status, row.status);
        EXPECT_EQ(ending.body, row.body);
        EXPECT_EQ(ending.error, row.error) << ending.errorString.toStdString();
        EXPECT_EQ(ending.error == QNetworkReply::NoError, ending.errorString.isEmpty())
            << ending.errorString.toStdString();
    }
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
    EXPECT_EQ(ending.error, QNetworkReply::NoError) << ending.errorString.toStdString();
    const QByteArray request = server.request();
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    const QByteArray head = request.left(headEnd);
    EXPECT_TRUE(head.startsWith("POST /v1/audio/transcriptions HTTP/1.1\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nX-Test: 1\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nConnection: close")) << head.constData();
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
    EXPECT_EQ(ending.error, QNetworkReply::UnknownContentError);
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
    EXPECT_EQ(exchange.error(), QNetworkReply::TimeoutError);
    EXPECT_EQ(exchange.status(), 200);
    EXPECT_TRUE(exchange.errorString().contains(QStringLiteral("0.3 s"))) << exchange.errorString().toStdString();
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
        while (m_port == 0 && std::chrono::steady_clock::now() < deadline && m_process.waitForReadyRead(1000)) {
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
            EXPECT_EQ(ending.error, QNetworkReply::NoError) << ending.errorString.toStdString();
            EXPECT_EQ(ending.status, 200);
            EXPECT_EQ(ending.body, R"({"object":"list","data":[]})");
        }
        // The same server, its certificate not trusted: nothing is read.
        const Ending unknown = run(server.url(QStringLiteral("/v1/models")));
        EXPECT_EQ(unknown.error, QNetworkReply::SslHandshakeFailedError) << unknown.errorString.toStdString();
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
        EXPECT_EQ(ending.error, QNetworkReply::SslHandshakeFailedError) << ending.errorString.toStdString();
        EXPECT_TRUE(ending.body.isEmpty());
    }
}

// A machine whose network is reached through a proxy names it in the
// environment, one for http and one for https addresses: the request goes
// through it as a tunnel, to the host asked for.
TEST(HttpExchange, TheEnvironmentsProxyCarriesTheRequest)
{
    struct Row {
        const char* variable;
        const char* url;
        QByteArray connect;
    };
    const Row rows[] = {
        {"http_proxy", "http://api.example.test/v1/models", "CONNECT api.example.test:80 HTTP/1."},
        {"https_proxy", "https://api.example.test/v1/models", "CONNECT api.example.test:443 HTTP/1."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable);
        QTcpServer proxy;
        ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
        QByteArray asked;
        QByteArray tunnelled;
        QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            QTcpSocket* socket = proxy.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray bytes = socket->readAll();
                if (!socket->property("open").toBool()) {
                    asked += bytes;
                    if (!asked.contains("\r\n\r\n"))
                        return;
                    socket->setProperty("open", true);
                    socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    return;
                }
                // Past the tunnel: the host's side. (A TLS handshake gets
                // no answer here: the tunnel is what is looked at.)
                tunnelled += bytes;
                if (tunnelled.contains("\r\n\r\n") || tunnelled.startsWith('\x16')) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nthrough the proxy");
                    socket->disconnectFromHost();
                }
            });
        });
        const QByteArray before = qgetenv(row.variable);
        const QByteArray noProxyBefore = qgetenv("no_proxy");
        qputenv(row.variable, QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort()).toLatin1());
        qunsetenv("no_proxy");
        const Ending ending = run(QUrl(QString::fromLatin1(row.url)));
        qputenv(row.variable, before);
        qputenv("no_proxy", noProxyBefore);
        EXPECT_TRUE(asked.startsWith(row.connect)) << asked.constData();
        if (QByteArray(row.url).startsWith("http:")) {
            EXPECT_EQ(ending.error, QNetworkReply::NoError) << ending.errorString.toStdString();
            EXPECT_EQ(ending.body, "through the proxy");
            EXPECT_TRUE(tunnelled.startsWith("GET /v1/models HTTP/1.1\r\nHost: api.example.test\r\n"))
                << tunnelled.constData();
        } else {
            EXPECT_NE(ending.error, QNetworkReply::NoError) << "not a TLS answer, so nothing is read";
            EXPECT_TRUE(ending.body.isEmpty());
        }
    }
}
