// SPDX-License-Identifier: MIT
// The redirects an exchange follows, against a real HTTP server on
// 127.0.0.1: any 3xx that names where to go, only to http or https
// addresses; the one answer handed over is where they led, and a refused
// one ends the exchange with that redirect's status.
#include "net/HttpExchange.h"
#include "support/Http2Server.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

TEST(HttpExchangeRedirects, OnlyRedirectsToHttpAddressesAreFollowed)
{
    std::atomic<int> arrived{0};
    LocalHttpServer server;
    auto& s = server.server();
    s.Get("/target", [&arrived](const httplib::Request&, httplib::Response& response) {
        ++arrived;
        response.set_content("arrived", "text/plain");
    });
    const auto redirect = [&s](const char* path, int status, std::string location) {
        s.Get(path, [status, location](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            if (!location.empty())
                response.set_header("Location", location);
        });
    };
    redirect("/to-target", 303, "/target");
    redirect("/to-file", 302, "file:///etc/passwd");
    redirect("/to-ftp", 307, "ftp://127.0.0.1:9/target");
    redirect("/no-address", 302, "");
    redirect("/multiple-choices", 300, "/target");
    redirect("/not-modified", 304, "/target");
    server.start();

    const struct {
        const char* path;
        int status;          // the answer's, 0 when none was taken
        int refusedRedirect; // the status of the redirect not followed
        bool reachesTarget;
    } rows[] = {
        {"/to-target", 200, 0, true},
        {"/to-file", 0, 302, false},
        {"/to-ftp", 0, 307, false},
        // Any 3xx naming an address is followed as a redirect, and checked
        // as one; without an address it is the answer.
        {"/multiple-choices", 200, 0, true},
        {"/not-modified", 200, 0, true},
        {"/no-address", 302, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        arrived = 0;
        HttpExchange exchange("GET", QUrl(server.baseUrl() + QString::fromLatin1(row.path)), {}, {});
        exchange.followRedirects(10);
        exchange.setStallLimit(20s);
        QByteArray body;
        QList<int> heads; // the status at each head handed over
        bool ended = false;
        QObject::connect(&exchange, &HttpExchange::headReceived, [&] { heads.append(exchange.status()); });
        QObject::connect(&exchange, &HttpExchange::readyRead, [&] { body += exchange.read(1 << 20); });
        QObject::connect(&exchange, &HttpExchange::finished, [&] {
            body += exchange.read(1 << 20);
            ended = true;
        });
        exchange.start();
        ASSERT_TRUE(waitUntil([&] { return ended; }, 30s));
        EXPECT_EQ(exchange.status(), row.status);
        EXPECT_EQ(heads, row.status ? QList<int>{row.status} : QList<int>{}) << "one head, the answer's";
        EXPECT_EQ(exchange.refusedRedirectStatus(), row.refusedRedirect);
        EXPECT_EQ(arrived.load(), row.reachesTarget ? 1 : 0);
        if (row.refusedRedirect != 0) {
            EXPECT_EQ(exchange.failure(), NetworkFailure::redirectRefused) << exchange.errorString().toStdString();
            EXPECT_TRUE(body.isEmpty());
        } else {
            EXPECT_EQ(exchange.failure(), NetworkFailure::none) << exchange.errorString().toStdString();
        }
        if (row.reachesTarget) {
            EXPECT_EQ(body, "arrived");
        }
    }
}

// The exchange follows as many hops as it is told and no more, and never
// from https to http: the hop past the limit, and one to a plain address
// from a secure one, end it with that redirect's status before anything is
// asked of where it points.
TEST(HttpExchangeRedirects, AtMostTheHopsAskedForAreFollowedAndNeverFromHttpsToHttp)
{
    std::atomic<int> arrived{0};
    LocalHttpServer plain;
    plain.server().Get("/target", [&arrived](const httplib::Request&, httplib::Response& response) {
        ++arrived;
        response.set_content("arrived", "text/plain");
    });
    plain.server().Get(R"(/hops/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const int left = std::stoi(request.matches[1]);
        response.status = 302;
        response.set_header("Location", left > 1 ? "/hops/" + std::to_string(left - 1) : std::string("/target"));
    });
    plain.start();
    Http2Server secure;
    ASSERT_TRUE(secure.isRunning());
    TrustedCertificate trusted(secure.certificatePath());
    const QString toPlain = QString::fromLatin1(QUrl::toPercentEncoding(plain.baseUrl() + QStringLiteral("/target")));

    const struct {
        const char* name;
        QString url;
        int status;
        int refusedRedirect;
        bool reachesPlainTarget;
    } rows[] = {
        {"ten hops of ten", plain.baseUrl() + QStringLiteral("/hops/10"), 200, 0, true},
        {"eleven hops of ten", plain.baseUrl() + QStringLiteral("/hops/11"), 0, 302, false},
        {"from https to https", secure.baseUrl(QStringLiteral("/redirect/x?to=%2Fv1%2Fmodels")), 200, 0, false},
        {"from https to http", secure.baseUrl(QStringLiteral("/redirect/x?to=") + toPlain), 0, 302, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        arrived = 0;
        HttpExchange exchange("GET", QUrl(row.url), {}, {});
        exchange.followRedirects(10);
        exchange.setStallLimit(20s);
        bool ended = false;
        QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
        exchange.start();
        ASSERT_TRUE(waitUntil([&] { return ended; }, 30s));
        EXPECT_EQ(exchange.status(), row.status);
        EXPECT_EQ(exchange.refusedRedirectStatus(), row.refusedRedirect);
        EXPECT_EQ(exchange.failure(), row.refusedRedirect ? NetworkFailure::redirectRefused : NetworkFailure::none)
            << exchange.errorString().toStdString();
        EXPECT_EQ(arrived.load(), row.reachesPlainTarget ? 1 : 0);
    }
}
