// SPDX-License-Identifier: MIT
// The update check against real servers on 127.0.0.1: a feed far past its
// cap, and the redirects it follows on the way to the feed.
#include "shell/AppUpdater.h"

#include "support/HugeAnswerServer.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <QTcpServer>

#include <QTcpSocket>

#include <QTimer>

#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr const char* kFeed = R"({"version": "2.0.0", "downloadURL": "https://example.invalid/download"})";

// A manual check's outcome, as the user would see it.
struct Outcome {
    std::optional<QString> offered; // the version offered
    std::optional<UpdateError> error;
};

// An updater at version 0.1.0 reading `feed`; the user declines what is offered.
class Check {
public:
    explicit Check(const QUrl& feed) : m_updater(QStringLiteral("0.1.0"), nullptr)
    {
        m_updater.setFeedURL(feed);
        AppUpdater::UserDriver driver;
        driver.showUpdateFound = [this](const UpdateItem& item) {
            m_outcome.offered = item.versionString;
            m_ended = true;
            return false;
        };
        driver.showNoUpdate = [this] { m_ended = true; };
        driver.showError = [this](const UpdateError& error) {
            m_outcome.error = error;
            m_ended = true;
        };
        m_updater.setUserDriver(driver);
    }

    void start() { m_updater.checkForUpdates(); }
    bool ended() const { return m_ended; }
    const Outcome& outcome() const { return m_outcome; }
    const AppUpdater& updater() const { return m_updater; }

    // Runs a check to its end.
    Outcome run()
    {
        start();
        EXPECT_TRUE(waitUntil([this] { return m_ended; }));
        return m_outcome;
    }

private:
    AppUpdater m_updater;
    Outcome m_outcome;
    bool m_ended = false;
};

// A server whose "/feed.json" is the feed; "/hops/N" sends a request N
// redirects away from it, each to the next lower number ("/hops/1" to the
// feed); "/relative" and "/absolute" are one redirect away, by a relative or
// an absolute Location.
class FeedServer {
public:
    FeedServer()
    {
        m_http.server().Get("/feed.json", [this](const httplib::Request&, httplib::Response& response) {
            ++m_feedRequests;
            response.set_content(kFeed, "application/json");
        });
        m_http.server().Get(R"(/hops/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const int left = std::stoi(request.matches[1].str());
            response.status = left % 2 ? 302 : 307;
            response.set_header("Location", left > 1 ? "/hops/" + std::to_string(left - 1) : "/feed.json");
        });
        m_http.server().Get("/relative", [](const httplib::Request&, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", "feed.json");
        });
        m_http.server().Get("/absolute", [this](const httplib::Request&, httplib::Response& response) {
            response.status = 308;
            response.set_header("Location", url("/feed.json").toString().toStdString());
        });
        m_http.start();
    }

    QUrl url(const QString& path) const { return QUrl(m_http.baseUrl() + path); }
    int feedRequests() const { return m_feedRequests.load(); }

private:
    std::atomic<int> m_feedRequests{0};
    LocalHttpServer m_http;
};

// A TLS server on 127.0.0.1 with a certificate made for it (by the openssl
// command): each path it knows has a whole answer of its own, written as it
// goes over the connection; the rest are 404. Runs on the test's thread.
class TlsAnswers {
public:
    explicit TlsAnswers(std::map<QByteArray, QByteArray> answers) : m_answers(std::move(answers))
    {
        m_certificate = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        if (!makeCertificate(m_dir.path(), QStringLiteral("IP:127.0.0.1")))
            return;
        QFile keyFile(key);
        if (!keyFile.open(QIODevice::ReadOnly))
            return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate::fromPath(m_certificate).value(0));
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    QString certificate() const { return m_certificate; }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void serve(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QByteArray request = socket->peek(socket->bytesAvailable());
            if (!request.contains("\r\n\r\n"))
                return;
            socket->readAll();
            const QByteArray path = request.split(' ').value(1);
            const auto known = m_answers.find(path);
            socket->write(known != m_answers.end()
                              ? known->second
                              : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
            socket->disconnectFromHost();
        });
    }

    std::map<QByteArray, QByteArray> m_answers;
    QTemporaryDir m_dir;
    QString m_certificate;
    QSslServer m_server;
};

} // namespace

// An answer of 100 MB while the app's thread is busy (held here, as a loaded
// machine holds it): the connection gives the feed's cap and a short
// read-ahead, and the feed is told unusable for its size; a refusal's body is
// not read at all, and the refusal is told as before.
TEST(AppUpdater, AnAnswerOf100MbIsReadNoFurtherThanTheFeedsCap)
{
    constexpr size_t kFarPastTheCap = 8 * 1024 * 1024;
    struct Row {
        int status;
        const char* key;
        QString detail;
        QString detailKey;
    };
    // A refusal is told by its status in the interface language's sentence,
    // never in the network layer's English; a feed far too long as the
    // transport tells an answer too long.
    const Row rows[] = {
        {200, "shell.update.feed_failed", {}, QStringLiteral("network.failure.too_large")},
        {401, "shell.update.feed_failed", QStringLiteral("401"), QStringLiteral("shell.update.server_answered")},
        {500, "shell.update.feed_failed", QStringLiteral("500"), QStringLiteral("shell.update.server_answered")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        HugeAnswerServer server("/feed.json", row.status, "application/json", kHugeAnswerBytes);
        Check check(QUrl(server.baseUrl() + QStringLiteral("/feed.json")));
        ASSERT_NO_FATAL_FAILURE(expectReadNoFurtherThanTheCap(
            server, kFarPastTheCap, [&] { check.start(); }, [&] { return check.ended(); }));
        ASSERT_TRUE(check.outcome().error);
        EXPECT_EQ(check.outcome().error->localizationKey, QString::fromLatin1(row.key));
        EXPECT_EQ(check.outcome().error->detail, row.detail);
        EXPECT_EQ(check.outcome().error->detailKey, row.detailKey);
        EXPECT_FALSE(check.updater().sessionInProgress());
    }
}

TEST(AppUpdater, RedirectsAreFollowedToTheFeedUpToTenOfThem)
{
    FeedServer server;
    for (const char* path : {"/relative", "/absolute", "/hops/10"}) {
        SCOPED_TRACE(path);
        Check check(server.url(QString::fromLatin1(path)));
        const Outcome outcome = check.run();
        EXPECT_FALSE(outcome.error) << outcome.error->description.toStdString();
        EXPECT_EQ(outcome.offered, QStringLiteral("2.0.0"));
    }
    EXPECT_EQ(server.feedRequests(), 3);

    Check tooFar(server.url(QStringLiteral("/hops/11")));
    const Outcome outcome = tooFar.run();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizationKey, QStringLiteral("shell.update.feed_failed"));
    EXPECT_EQ(outcome.error->detailKey, QStringLiteral("network.failure.redirect"));
    EXPECT_EQ(server.feedRequests(), 3) << "the eleventh redirect is not followed";
}

// From an https feed a redirect goes on over https only: one to an http
// address is refused before anything is asked of it.
TEST(AppUpdater, ARedirectFromHttpsToHttpIsRefused)
{
    FeedServer plain;
    const QByteArray toHttp = plain.url(QStringLiteral("/feed.json")).toEncoded();
    TlsAnswers server({
        {"/feed.json", QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ")
                           + QByteArray::number(qstrlen(kFeed)) + "\r\nConnection: close\r\n\r\n" + kFeed},
        {"/to-https", "HTTP/1.1 302 Found\r\nLocation: /feed.json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"/to-http",
         "HTTP/1.1 302 Found\r\nLocation: " + toHttp + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    });
    ASSERT_TRUE(server.isListening());
    TrustedCertificate trusted(server.certificate());

    Check staysSecure(server.url(QStringLiteral("/to-https")));
    const Outcome secure = staysSecure.run();
    EXPECT_FALSE(secure.error) << secure.error->description.toStdString();
    EXPECT_EQ(secure.offered, QStringLiteral("2.0.0"));

    Check lessSafe(server.url(QStringLiteral("/to-http")));
    const Outcome refused = lessSafe.run();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->localizationKey, QStringLiteral("shell.update.feed_failed"));
    EXPECT_EQ(refused.error->detailKey, QStringLiteral("network.failure.redirect"));
    EXPECT_TRUE(refused.error->description.contains(QStringLiteral("Insecure redirect")))
        << refused.error->description.toStdString();
    EXPECT_EQ(plain.feedRequests(), 0);
}

// What "Update now" opens is a web page over https: a feed naming any other
// address (a file on this computer, plain http, another scheme) is not one
// the app can understand.
TEST(AppUpdater, AFeedOffersOnlyHttpsAddressesToOpen)
{
    struct Row {
        const char* feed;
        bool usable;
    };
    const Row rows[] = {
        {R"({"version": "2.0.0", "downloadURL": "https://example.invalid/d", "infoURL": "https://example.invalid/i"})",
         true},
        {R"({"version": "2.0.0"})", true},
        {R"({"version": "2.0.0", "downloadURL": "file:///tmp/evil.desktop"})", false},
        {R"({"version": "2.0.0", "downloadURL": "http://example.invalid/d"})", false},
        {R"({"version": "2.0.0", "infoURL": "file:///tmp/evil.desktop"})", false},
        {R"({"version": "2.0.0", "downloadURL": "javascript:void"})", false},
        {R"({"version": "2.0.0", "downloadURL": "https:///no-host"})", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.feed);
        QString problem;
        EXPECT_EQ(AppUpdater::parseFeed(row.feed, &problem).has_value(), row.usable) << problem.toStdString();
    }

    // Through a whole check, the user is told the feed could not be understood.
    LocalHttpServer http;
    http.server().Get("/feed.json", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"version": "2.0.0", "downloadURL": "file:///tmp/evil.desktop"})", "application/json");
    });
    http.start();
    Check check(QUrl(http.baseUrl() + QStringLiteral("/feed.json")));
    const Outcome outcome = check.run();
    EXPECT_FALSE(outcome.offered);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizationKey, QStringLiteral("shell.update.feed_unusable"));
    // The rule's English words are the log's, not the dialog's.
    EXPECT_TRUE(outcome.error->detail.isEmpty()) << outcome.error->detail.toStdString();
    EXPECT_TRUE(outcome.error->description.contains(QStringLiteral("https"))) << "the log says why";
}

namespace {

// A feed server on the test's thread that answers with `head` and then one
// byte of `drip` whenever the test's timer ticks, for as long as it runs.
class DrippingFeed {
public:
    DrippingFeed(QByteArray head, QByteArray drip) : m_head(std::move(head)), m_drip(std::move(drip))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        socket->write(m_head);
                    }
                });
            }
        });
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, &m_server, [this] {
            for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
                if (socket && socket->property("answered").toBool())
                    socket->write(m_drip);
            }
        });
        m_timer.start();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(m_server.serverPort())); }

private:
    QByteArray m_head;
    QByteArray m_drip;
    QTcpServer m_server;
    QTimer m_timer;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace

// A feed that never ends (a trickle, or interim answers that go on and on)
// ends at the check's whole deadline (set short here) as a time-out told in
// the interface language; a check the user asks for meanwhile is answered
// when the running one ends, and one asked for twice says it is under way.
TEST(AppUpdater, EveryCheckEndsAndAManualCheckDuringOneIsAnswered)
{
    struct Row {
        const char* name;
        QByteArray head;
        QByteArray drip;
    };
    const Row rows[] = {
        {"a trickle", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{", " "},
        {"interim answers", "HTTP/1.1 102 Processing\r\n\r\n", "HTTP/1.1 102 Processing\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DrippingFeed feed(row.head, row.drip);
        AppUpdater updater(QStringLiteral("0.1.0"), nullptr);
        updater.setFeedURL(feed.url());
        updater.setLimitsForTesting(std::chrono::seconds(30), std::chrono::milliseconds(1500));
        std::optional<UpdateError> shown;
        int running = 0;
        AppUpdater::UserDriver driver;
        driver.showError = [&](const UpdateError& error) { shown = error; };
        driver.showCheckRunning = [&] { ++running; };
        updater.setUserDriver(driver);

        updater.checkForUpdateInformation(); // the launch's quiet check
        ASSERT_TRUE(updater.sessionInProgress());
        updater.checkForUpdates(); // the user's, while it runs
        EXPECT_EQ(running, 0) << "the quiet check's outcome is shown instead";
        updater.checkForUpdates(); // and again
        EXPECT_EQ(running, 1);
        ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }, std::chrono::seconds(60)));
        EXPECT_FALSE(updater.sessionInProgress());
        EXPECT_EQ(shown->localizationKey, QStringLiteral("shell.update.feed_failed"));
        // The interim flood may end as an answer that is no HTTP one before
        // the deadline; either way it ends, and in the interface's words.
        EXPECT_TRUE(shown->detailKey == QStringLiteral("network.failure.timed_out")
                    || shown->detailKey == QStringLiteral("network.failure.not_http"))
            << shown->detailKey.toStdString();
    }
}
