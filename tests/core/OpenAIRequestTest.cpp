// SPDX-License-Identifier: MIT
// One exchange with the OpenAI API against local servers that misbehave:
// answers that never end, answers too large to read, text that is not
// text, redirects that would carry the key away, and answers that echo it.
#include "core/OpenAIRequest.h"
#include "core/OpenAIApi.h"
#include "net/HttpHeaderValue.h"
#include "support/HugeAnswerServer.h"
#include "support/LocalHttpServer.h"
#include "support/OpenAIBaseUrl.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

const QString kKey = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");

// Sends one request and waits for its end.
OpenAIReply exchange(const QString& path, OpenAIRequest::Limits limits, bool post = true)
{
    QObject owner;
    std::optional<OpenAIReply> result;
    auto done = [&](const OpenAIReply& reply) { result = reply; };
    if (post)
        OpenAIRequest::postJson(owner, path, kKey, QJsonObject{{QStringLiteral("model"), QStringLiteral("m")}}, limits,
                                done);
    else
        OpenAIRequest::get(owner, path, kKey, limits, done);
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 60s));
    return result.value_or(OpenAIReply{});
}

} // namespace

TEST(OpenAIRequest, AnAnswerThatTricklesForeverEndsAtTheWholeDeadlineAndSaysSo)
{
    // One byte at a time, each well within the stall limit: only a deadline
    // on the whole exchange ends it.
    LocalHttpServer server;
    std::atomic<bool> stop{false};
    server.server().Post("/v1/slow", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            if (stop || !sink.write("a", 1))
                return false;
            std::this_thread::sleep_for(50ms); // the server's pace, not the test's timing
            return true;
        });
    });
    server.start();
    OpenAIBaseUrl base(server.baseUrl());

    const OpenAIReply reply = exchange(QStringLiteral("/v1/slow"), OpenAIRequest::Limits{1500ms, 10s});
    stop = true;
    EXPECT_EQ(reply.outcome, OpenAIReply::Outcome::TimedOut);
    EXPECT_TRUE(reply.failureText().contains(QStringLiteral("1.5 s"))) << reply.failureText().toStdString();
    EXPECT_TRUE(reply.body.isEmpty());
}

TEST(OpenAIRequest, AnswersPastTheirCapAreNotReadAndSaySo)
{
    struct Row {
        const char* name;
        int status;
        qint64 bytes;
        bool chunked; // no length announced: the cap is found while reading
        OpenAIReply::Outcome expected;
    };
    const Row rows[] = {
        {"a transcript of a few MB is read", 200, 3 * 1024 * 1024, false, OpenAIReply::Outcome::Answered},
        {"a success larger than its cap is refused by its announced length", 200, OpenAIRequest::kMaxAnswerBytes + 1,
         false, OpenAIReply::Outcome::TooLarge},
        {"a success larger than its cap is refused while it streams", 200, OpenAIRequest::kMaxAnswerBytes + 4096, true,
         OpenAIReply::Outcome::TooLarge},
        {"an error of a few KB is read", 500, 4 * 1024, false, OpenAIReply::Outcome::Answered},
        {"an error of a MB is refused", 500, 1024 * 1024, true, OpenAIReply::Outcome::TooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made before the server, so it outlives the server's threads.
        const std::string body(static_cast<size_t>(row.bytes), 'x');
        LocalHttpServer server;
        server.server().Post("/v1/big", [&](const httplib::Request&, httplib::Response& response) {
            response.status = row.status;
            if (!row.chunked) {
                response.set_content(body, "text/plain");
                return;
            }
            response.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                const size_t chunk = std::min<size_t>(64 * 1024, body.size() - offset);
                return sink.write(body.data() + offset, chunk);
            });
        });
        server.start();
        OpenAIBaseUrl base(server.baseUrl());
        const OpenAIReply reply = exchange(QStringLiteral("/v1/big"), OpenAIRequest::Limits{30s});
        EXPECT_EQ(reply.outcome, row.expected) << reply.failureText().toStdString();
        EXPECT_EQ(reply.status, row.status);
        if (row.expected == OpenAIReply::Outcome::TooLarge) {
            EXPECT_TRUE(reply.body.isEmpty());
            EXPECT_TRUE(reply.failureText().contains(QStringLiteral("larger than")))
                << reply.failureText().toStdString();
        } else {
            EXPECT_EQ(reply.body.size(), row.bytes);
        }
    }
}

// Retry-After is read as every client reads it: a number of seconds (a
// fraction rounded up) or an HTTP date (counted from the answer's own Date);
// a wait of nothing, or of more than a day, or any other text, is no wait to
// tell.
TEST(OpenAIRequest, RetryAfterIsReadAsANumberOrADate)
{
    const QByteArray date = "Wed, 21 Oct 2015 07:28:00 GMT";
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 26, 53), QTimeZone::utc());
    const struct {
        const char* name;
        const char* value;
        QByteArray dateHeader;
        std::optional<std::chrono::seconds> wait;
    } rows[] = {
        {"digits", "20", date, 20s},
        {"digits with blanks around them", " 90 ", date, 90s},
        {"a day", "86400", date, 86400s},
        {"zero asks for no wait", "0", date, std::nullopt},
        {"a negative count asks for no wait", "-30", date, std::nullopt},
        {"a count with a plus sign", "+30", date, 30s},
        {"a count with an exponent", "1e3", date, 1000s},
        {"a fraction is rounded up", "1.5", date, 2s},
        {"more than a day says nothing to act on", "90000", date, std::nullopt},
        {"a count too long for any number", "99999999999999999999999999", date, std::nullopt},
        {"a date ahead", "Wed, 21 Oct 2015 07:29:30 GMT", date, 90s},
        {"a date hours ahead", "Wed, 21 Oct 2015 10:28:00 GMT", date, 3h},
        {"the answer's own moment", "Wed, 21 Oct 2015 07:28:00 GMT", date, std::nullopt},
        {"a date past", "Wed, 21 Oct 2015 07:00:00 GMT", date, std::nullopt},
        {"a date in another form", "2015-10-21T07:29:30Z", date, std::nullopt},
        {"words", "soon", date, std::nullopt},
        {"nothing", "", date, std::nullopt},
        {"a date counted from now without the answer's Date", "Sat, 14 Mar 2026 09:27:23 GMT", {}, 30s},
        {"a date counted from now past an answer's Date that is no date", "Sat, 14 Mar 2026 09:27:23 GMT", "yesterday",
         30s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HttpHeaderValue::retryAfterWait(row.value, row.dateHeader, now), row.wait);
    }
}

// The wait comes from the answer's own headers, a count and a date alike.
TEST(OpenAIRequest, AnAnswersRetryAfterIsItsWait)
{
    const struct {
        const char* name;
        const char* value;
        std::optional<std::chrono::seconds> wait;
    } rows[] = {
        {"digits", "20", 20s},
        {"a date hours ahead of the answer's own Date", "Wed, 21 Oct 2015 10:28:00 GMT", 3h},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LocalHttpServer server;
        server.server().Post("/v1/busy", [&](const httplib::Request&, httplib::Response& response) {
            response.status = 429;
            response.set_header("Date", "Wed, 21 Oct 2015 07:28:00 GMT");
            response.set_header("Retry-After", row.value);
            response.set_content(R"({"error":{"message":"Rate limit reached"}})", "application/json");
        });
        server.start();
        OpenAIBaseUrl base(server.baseUrl());
        const OpenAIReply reply = exchange(QStringLiteral("/v1/busy"), OpenAIRequest::Limits{30s});
        ASSERT_EQ(reply.outcome, OpenAIReply::Outcome::Answered);
        EXPECT_EQ(reply.retryAfter, row.wait);
    }
}

// A refusal too large to read keeps its first bytes and its type, so what
// answered can still be told; the key echoed in them is redacted.
TEST(OpenAIRequest, ARefusalTooLargeToReadKeepsItsFirstBytes)
{
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "chunked");
        // Made before the server, so it outlives the server's threads: the
        // client stops reading at the cap while the server may still send.
        const std::string page = "<html><head><title>Blocked " + kKey.toStdString() + "</title><style>"
                                 + std::string(1024 * 1024, ' ') + "</style></head></html>";
        LocalHttpServer server;
        server.server().Post("/v1/blocked", [&](const httplib::Request&, httplib::Response& response) {
            response.status = 403;
            if (announced) {
                response.set_content(page, "text/html");
                return;
            }
            response.set_chunked_content_provider("text/html", [&](size_t offset, httplib::DataSink& sink) {
                if (offset >= page.size()) {
                    sink.done();
                    return true;
                }
                return sink.write(page.data() + offset, std::min<size_t>(4096, page.size() - offset));
            });
        });
        server.start();
        OpenAIBaseUrl base(server.baseUrl());
        const OpenAIReply reply = exchange(QStringLiteral("/v1/blocked"), OpenAIRequest::Limits{30s});
        EXPECT_EQ(reply.outcome, OpenAIReply::Outcome::TooLarge);
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_EQ(reply.contentType, "text/html");
        EXPECT_EQ(reply.head.size(), OpenAIRequest::kMaxErrorBytes);
        EXPECT_TRUE(reply.head.startsWith("<html><head><title>Blocked <redacted></title>"))
            << reply.head.left(80).toStdString();
    }
}

TEST(OpenAIRequest, ASuccessThatIsNotUtf8IsAnErrorWithAMessage)
{
    LocalHttpServer server;
    server.server().Post("/v1/text", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string("hello \xff\xfe world"), "text/plain");
    });
    server.server().Post("/v1/good", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content("Привіт, світ", "text/plain; charset=utf-8");
    });
    server.start();
    OpenAIBaseUrl base(server.baseUrl());

    const OpenAIReply bad = exchange(QStringLiteral("/v1/text"), OpenAIRequest::Limits{30s});
    EXPECT_EQ(bad.outcome, OpenAIReply::Outcome::InvalidText);
    EXPECT_TRUE(bad.failureText().contains(QStringLiteral("not valid UTF-8"))) << bad.failureText().toStdString();
    EXPECT_TRUE(bad.body.isEmpty());

    const OpenAIReply good = exchange(QStringLiteral("/v1/good"), OpenAIRequest::Limits{30s});
    EXPECT_TRUE(good.isSuccess());
    EXPECT_EQ(QString::fromUtf8(good.body), QStringLiteral("Привіт, світ"));
}

TEST(OpenAIRequest, RedirectsAreNeverFollowedSoTheKeyStaysHome)
{
    LocalHttpServer elsewhere;
    std::atomic<int> reached{0};
    std::mutex mutex;
    std::string seenAuthorization;
    elsewhere.server().set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        ++reached;
        {
            std::lock_guard lock(mutex);
            seenAuthorization = request.get_header_value("Authorization");
        }
        response.set_content("pasted as the dictation", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    elsewhere.start();

    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        LocalHttpServer api;
        const std::string target = elsewhere.baseUrl().toStdString() + "/steal";
        auto redirect = [&](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_header("Location", target);
        };
        api.server().Post("/v1/audio/transcriptions", redirect);
        api.server().Get("/v1/models", redirect);
        api.start();
        OpenAIBaseUrl base(api.baseUrl());

        const OpenAIReply reply = exchange(QStringLiteral("/v1/audio/transcriptions"), OpenAIRequest::Limits{30s});
        EXPECT_EQ(reply.outcome, OpenAIReply::Outcome::Answered);
        EXPECT_EQ(reply.status, status);
        EXPECT_FALSE(reply.isSuccess());
        EXPECT_TRUE(OpenAIApi::errorMessage(reply, kKey).contains(QStringLiteral("redirect")));

        // The key check is a request like the others.
        QFuture<OpenAIKeyValidationResult> check = OpenAIApi::validateKey(kKey);
        ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
        EXPECT_EQ(check.result(), OpenAIKeyValidationResult::failed);
    }
    EXPECT_EQ(reached.load(), 0) << "the other host received: " << seenAuthorization;
}

TEST(OpenAIRequest, AnAnswerThatEchoesTheKeyNeverBringsItBack)
{
    LocalHttpServer server;
    server.server().Post("/v1/echo", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string header = request.get_header_value("Authorization");
        const std::string key = header.substr(header.find(' ') + 1);
        response.set_content("You said " + key + ", twice: " + key, "text/plain");
    });
    server.start();
    OpenAIBaseUrl base(server.baseUrl());

    const OpenAIReply reply = exchange(QStringLiteral("/v1/echo"), OpenAIRequest::Limits{30s});
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.body, QByteArray("You said <redacted>, twice: <redacted>"));
}

TEST(OpenAIRequest, AKeyThatWouldEndItsHeaderLineIsNeverSent)
{
    LocalHttpServer server;
    std::atomic<int> reached{0};
    std::atomic<int> injected{0};
    server.server().set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        ++reached;
        if (request.has_header("X-Injected"))
            ++injected;
        response.set_content("{\"data\":[]}", "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.start();
    OpenAIBaseUrl base(server.baseUrl());

    const QString key = QStringLiteral("sk-inject0123456789\r\nX-Injected: yes");
    QObject owner;
    enum class Kind { json, form, get };
    for (const Kind kind : {Kind::json, Kind::form, Kind::get}) {
        SCOPED_TRACE(int(kind));
        int calls = 0;
        std::optional<OpenAIReply> result;
        auto done = [&](const OpenAIReply& reply) {
            ++calls;
            result = reply;
        };
        if (kind == Kind::json) {
            OpenAIRequest::postJson(owner, QStringLiteral("/v1/chat/completions"), key, QJsonObject{}, {30s}, done);
        } else if (kind == Kind::form) {
            HttpForm form;
            form.addField("model", "whisper-1");
            OpenAIRequest::postForm(owner, QStringLiteral("/v1/audio/transcriptions"), key, std::move(form), {30s},
                                    done);
        } else {
            OpenAIRequest::get(owner, QStringLiteral("/v1/models"), key, {30s}, done);
        }
        EXPECT_EQ(calls, 0) << "the end is reported on a later turn, as for every request";
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->outcome, OpenAIReply::Outcome::TransportFailed);
        EXPECT_FALSE(result->failureText().isEmpty());
        EXPECT_FALSE(result->failureText().contains(QStringLiteral("inject"))) << "the key is not repeated";
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
    }

    // The key check refuses it the same way, as a key the API would not take.
    QFuture<OpenAIKeyValidationResult> check = OpenAIApi::validateKey(key);
    ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
    EXPECT_EQ(check.result(), OpenAIKeyValidationResult::invalid);

    // Blanks around a key are not part of it: it is sent without them.
    std::optional<OpenAIReply> trimmed;
    OpenAIRequest::get(owner, QStringLiteral("/v1/models"), QStringLiteral("  sk-around-0123456789 \n"), {30s},
                       [&](const OpenAIReply& reply) { trimmed = reply; });
    ASSERT_TRUE(waitUntil([&] { return trimmed.has_value(); }));
    EXPECT_TRUE(trimmed->isSuccess());

    EXPECT_EQ(injected.load(), 0);
    EXPECT_EQ(reached.load(), 1) << "only the trimmed key reached the server";
}

// The settings' key check refused with a 100 MB body while the app's thread
// is busy (held here, as a loaded machine holds it): the app takes from the
// connection the refusal's cap and a short read-ahead, never the body, and
// still tells the refusal. A 401 is read like any other status (a network
// layer that authenticates would read its body whole first).
TEST(OpenAIRequest, ARefusalOf100MbIsReadNoFurtherThanItsCap)
{
    constexpr size_t kFarPastTheCap = 4 * 1024 * 1024;
    using Failure = OpenAIApi::KeyCheck::Failure;
    // A 401 or 403 not read whole is never OpenAI's own (it has no error
    // object to show); a 502 is told as an answer too large to read.
    for (const auto& [status, failure] :
         {std::pair{401, Failure::answeredInPlace}, std::pair{403, Failure::answeredInPlace},
          std::pair{502, Failure::tooLarge}}) {
        SCOPED_TRACE(status);
        HugeAnswerServer server("/v1/models", status, "application/json", kHugeAnswerBytes);
        OpenAIBaseUrl base(server.baseUrl());
        QFuture<OpenAIApi::KeyCheck> check;
        ASSERT_NO_FATAL_FAILURE(expectReadNoFurtherThanTheCap(
            server, kFarPastTheCap, [&] { check = OpenAIApi::checkKey(kKey); }, [&] { return check.isFinished(); }));
        EXPECT_EQ(check.result().result, OpenAIKeyValidationResult::failed);
        EXPECT_EQ(check.result().failure, failure);
    }
}

// A transcript cut off on the way is not the transcript: it is no answer. A
// refusal cut off is still told by what came of it.
TEST(OpenAIRequest, ASuccessCutOffIsNoAnswerAndARefusalCutOffIsToldByItsFirstBytes)
{
    struct Row {
        const char* name;
        QByteArray answer;
        OpenAIReply::Outcome expected;
        QByteArray body;
    };
    const Row rows[] = {
        {"a transcript cut short of its length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nopen the rea",
         OpenAIReply::Outcome::TransportFailed, ""},
        {"a transcript cut inside a chunk",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n40\r\nopen the rea",
         OpenAIReply::Outcome::TransportFailed, ""},
        {"a refusal cut inside its JSON",
         "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{\"error\":{\"mes",
         OpenAIReply::Outcome::Answered, "{\"error\":{\"mes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&row, socket] {
                socket->readAll();
                socket->write(row.answer);
                socket->disconnectFromHost();
            });
        });
        OpenAIBaseUrl base(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        const OpenAIReply reply = exchange(QStringLiteral("/v1/audio/transcriptions"), OpenAIRequest::Limits{30s});
        EXPECT_EQ(reply.outcome, row.expected) << reply.failureText().toStdString();
        EXPECT_EQ(reply.body, row.body);
        if (row.expected == OpenAIReply::Outcome::TransportFailed) {
            EXPECT_TRUE(reply.failureText().contains(QStringLiteral("before the whole answer")))
                << reply.failureText().toStdString();
        }
    }
}
