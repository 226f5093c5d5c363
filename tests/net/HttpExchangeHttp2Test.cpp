// SPDX-License-Identifier: MIT
// Requests over HTTP/2 (TLS, ALPN "h2"), as every request to the API travels:
// forms sent whole on one kept connection, answers held unread, refusals far
// past their cap, and answers that end badly or never come.
#include "core/OpenAIApi.h"
#include "net/CountingBody.h"
#include "net/HttpExchange.h"
#include "support/Http2Server.h"
#include "support/OpenAIBaseUrl.h"
#include "support/TestCertificates.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

const QString kKey = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");

// The server's bodies: the byte at i is 'a' + (i % 65521) % 26.
QByteArray serverBody(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + (i % 65521) % 26);
    return bytes;
}

// A recording's stand-in: bytes that show a piece lost or moved.
QByteArray recordingBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    return bytes;
}

// A transcription's form around `recording`.
HttpForm formWith(const QByteArray& recording)
{
    HttpForm form;
    form.addField("model", "whisper-1");
    auto file = std::make_unique<QBuffer>();
    file->setData(recording);
    file->open(QIODevice::ReadOnly);
    form.addFile("file", "audio.wav", "audio/wav", std::move(file), recording.size());
    form.addField("response_format", "text");
    return form;
}

// Runs `exchange` to its end.
void finish(HttpExchange& exchange)
{
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
    exchange.start();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
}

QUrl urlOf(const Http2Server& server, const QString& path)
{
    return QUrl(server.baseUrl() + path);
}

// A server and the trust in its certificate, for one test.
struct Http2Fixture {
    Http2Server server;
    std::unique_ptr<TrustedCertificate> trusted;

    void start()
    {
        ASSERT_TRUE(server.isRunning());
        trusted = std::make_unique<TrustedCertificate>(server.certificatePath());
    }
    // The last form the server took came whole, `recording` as its file.
    void expectFileArrived(const QByteArray& recording) const
    {
        const QJsonObject stats = server.stats();
        EXPECT_TRUE(stats.value(QLatin1String("multipartOk")).toBool());
        EXPECT_EQ(stats.value(QLatin1String("lastFileBytes")).toInteger(), recording.size());
        EXPECT_EQ(stats.value(QLatin1String("lastFileSha256")).toString().toLatin1(),
                  QCryptographicHash::hash(recording, QCryptographicHash::Sha256).toHex());
    }
    // The server took `count` connections, all of them HTTP/2.
    void expectHttp2Connections(int count) const
    {
        EXPECT_EQ(server.connections(), count);
        EXPECT_EQ(server.protocols(), QStringList(count, QStringLiteral("h2")));
        EXPECT_EQ(server.refusedConnections(), 0);
    }
};

} // namespace

// Two forms with a recording of 3 MB, one after the other on the shared
// session: both answered 200 with their headers (HTTP/2 sends names in lower
// case), the recording arrived whole each time, and both went over one kept
// HTTP/2 connection.
TEST(HttpExchangeHttp2, FormsInARowGoWholeOverOneConnection)
{
    Http2Fixture h2;
    ASSERT_NO_FATAL_FAILURE(h2.start());
    const QByteArray recording = recordingBytes(3 * 1024 * 1024 + 17);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HttpExchange exchange("POST", urlOf(h2.server, QStringLiteral("/v1/audio/transcriptions")), {}, HttpBody());
        exchange.setForm(formWith(recording));
        ASSERT_NO_FATAL_FAILURE(finish(exchange));

        EXPECT_EQ(exchange.failure(), NetworkFailure::none) << exchange.errorString().toStdString();
        EXPECT_EQ(exchange.status(), 200);
        EXPECT_EQ(exchange.header("Content-Type"), "text/plain");
        EXPECT_EQ(exchange.header("X-Request-Id"), exchange.header("x-request-id"));
        EXPECT_FALSE(exchange.header("X-Request-Id").isEmpty());
        EXPECT_EQ(exchange.read(1024), "the transcript\n");

        h2.expectFileArrived(recording);
    }
    h2.expectHttp2Connections(1);
}

// A form on a kept connection the server ends without answering it goes
// again, on a new connection, its recording read from the start, only where
// the server cannot have taken it: it said so (the stream refused, or a
// GOAWAY naming an earlier stream as the last it took), or it closed the
// connection as the form's head came, before taking its body. A form it
// took whole and then closed the connection without a word on may have been
// transcribed (and billed): it is not sent again, and ends as closed without
// an answer. So does a form whose stream is refused on a kept connection:
// libcurl tells that refusal apart from a connection closing unanswered
// only on a new connection, so the form keeps to the safe side there.
TEST(HttpExchangeHttp2, AFormGoesAgainOnlyWhereTheServerCannotHaveTakenIt)
{
    struct Row {
        const char* name;
        const char* prefix;
        // Forms sent; the last is the one not answered at first.
        int forms;
        bool sentAgain;
        // Requests the server began to answer.
        int requests;
        int connections;
    };
    const Row rows[] = {
        {"its stream refused on a new connection", "/refusefirst", 1, true, 2, 2},
        {"its connection closed with word that it was not taken", "/closesecond", 2, true, 3, 2},
        {"its connection dropped without a word before its body was taken", "/dropunread", 2, true, 2, 2},
        {"its connection dropped without a word once it was taken whole", "/dropsecond", 2, false, 2, 0},
        {"its stream refused on a kept connection", "/refusesecond", 2, false, 2, 0},
    };
    const QByteArray recording = recordingBytes(2 * 1024 * 1024 + 5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Http2Fixture h2;
        ASSERT_NO_FATAL_FAILURE(h2.start());
        for (int form = 0; form < row.forms; ++form) {
            HttpExchange exchange("POST",
                                  urlOf(h2.server,
                                        QString::fromLatin1(row.prefix) + QStringLiteral("/v1/audio/transcriptions")),
                                  {}, HttpBody());
            exchange.setForm(formWith(recording));
            exchange.setDelivery(HttpExchange::Delivery::atMostOnce);
            ASSERT_NO_FATAL_FAILURE(finish(exchange));
            if (form + 1 == row.forms && !row.sentAgain) {
                EXPECT_EQ(exchange.failure(), NetworkFailure::closedWithoutAnswer)
                    << exchange.errorString().toStdString();
                EXPECT_EQ(exchange.status(), 0);
                continue;
            }
            EXPECT_EQ(exchange.status(), 200) << exchange.errorString().toStdString();
            EXPECT_EQ(exchange.read(1024), "the transcript\n");
            h2.expectFileArrived(recording);
        }
        const auto requests = [&] { return h2.server.stats().value(QLatin1String("requests")).toInt(); };
        ASSERT_TRUE(waitUntil([&] { return requests() >= row.requests; }));
        EXPECT_EQ(requests(), row.requests);
        if (row.connections > 0)
            h2.expectHttp2Connections(row.connections);
    }
}

// Two forms in flight at once on one HTTP/2 connection, both above the last
// stream the server's GOAWAY says it took: libcurl tells the GOAWAY to the
// transfer that read it only, yet the server took neither form, so each goes
// once more, on a new connection, its recording read from the start.
TEST(HttpExchangeHttp2, FormsInFlightAboveAGoawaysLastStreamAllGoAgain)
{
    Http2Fixture h2;
    ASSERT_NO_FATAL_FAILURE(h2.start());
    const QByteArray recording = recordingBytes(1024 * 1024 + 3);
    std::vector<std::unique_ptr<HttpExchange>> exchanges;
    int ended = 0;
    for (int form = 0; form < 2; ++form) {
        exchanges.push_back(
            std::make_unique<HttpExchange>("POST",
                                           urlOf(h2.server, QStringLiteral("/goawaytwo/v1/audio/transcriptions")),
                                           QList<HttpExchange::Header>{}, HttpBody()));
        HttpExchange& exchange = *exchanges.back();
        exchange.setForm(formWith(recording));
        exchange.setDelivery(HttpExchange::Delivery::atMostOnce);
        QObject::connect(&exchange, &HttpExchange::finished, [&ended] { ++ended; });
        exchange.start();
    }
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }));
    for (const std::unique_ptr<HttpExchange>& exchange : exchanges) {
        EXPECT_EQ(exchange->status(), 200) << exchange->errorString().toStdString();
        EXPECT_EQ(exchange->read(1024), "the transcript\n");
    }
    h2.expectFileArrived(recording);
    // Two requests on the connection the GOAWAY ended, and each once more.
    EXPECT_EQ(h2.server.stats().value(QLatin1String("requests")).toInt(), 4);
}

// An answer of 4 MB whose reader takes it only once the exchange holds its
// read-ahead: the stream waits meanwhile, without holding up another answer
// on the same connection, goes on when read, and the body comes whole and in
// order.
TEST(HttpExchangeHttp2, AnAnswerHeldUnreadWaitsAndComesWhole)
{
    Http2Fixture h2;
    ASSERT_NO_FATAL_FAILURE(h2.start());
    constexpr qint64 kBody = 4 * 1024 * 1024;
    HttpExchange exchange("GET", urlOf(h2.server, QStringLiteral("/big%1/model.bin").arg(kBody)), {}, HttpBody());
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::finished, [&] { ended = true; });
    exchange.start();
    ASSERT_TRUE(waitUntil([&] { return ended || exchange.bytesAvailable() >= HttpExchange::kReadAheadBytes; }));
    ASSERT_FALSE(ended);

    HttpExchange beside("GET", urlOf(h2.server, QStringLiteral("/v1/models")), {}, HttpBody());
    ASSERT_NO_FATAL_FAILURE(finish(beside));
    EXPECT_EQ(beside.status(), 200) << beside.errorString().toStdString();
    EXPECT_EQ(beside.read(1024), R"({"object":"list","data":[]})");
    EXPECT_FALSE(ended);

    QByteArray body;
    qint64 mostHeld = 0;
    while (!ended || exchange.bytesAvailable() > 0) {
        ASSERT_TRUE(waitUntil([&] { return ended || exchange.bytesAvailable() >= HttpExchange::kReadAheadBytes; }));
        mostHeld = std::max(mostHeld, exchange.bytesAvailable());
        body += exchange.read(exchange.bytesAvailable());
    }
    EXPECT_EQ(exchange.failure(), NetworkFailure::none) << exchange.errorString().toStdString();
    EXPECT_EQ(exchange.status(), 200);
    EXPECT_EQ(body.size(), kBody);
    EXPECT_TRUE(body == serverBody(kBody)) << "the body came out of order";
    // The read-ahead and at most one piece more.
    EXPECT_LE(mostHeld, HttpExchange::kReadAheadBytes + 64 * 1024);
    h2.expectHttp2Connections(1);
}

// The answer's head over HTTP/2 is its final one: an interim answer (103)
// before it leaves nothing of its own, and trailers after the body change
// none of its headers.
TEST(HttpExchangeHttp2, TheHeadIsTheFinalAnswersOwn)
{
    Http2Fixture h2;
    ASSERT_NO_FATAL_FAILURE(h2.start());
    for (const char* prefix : {"/early", "/trailers"}) {
        SCOPED_TRACE(prefix);
        HttpExchange exchange("GET", urlOf(h2.server, QString::fromLatin1(prefix) + QStringLiteral("/v1/models")), {},
                              HttpBody());
        ASSERT_NO_FATAL_FAILURE(finish(exchange));
        EXPECT_EQ(exchange.failure(), NetworkFailure::none) << exchange.errorString().toStdString();
        EXPECT_EQ(exchange.status(), 200);
        EXPECT_EQ(exchange.header("Content-Type"), "application/json");
        EXPECT_EQ(exchange.header("Link"), "");
        EXPECT_EQ(exchange.read(1024), R"({"object":"list","data":[]})");
    }
    h2.expectHttp2Connections(1);
}

// Answers that end badly over HTTP/2 end the exchange with what went wrong,
// never as a whole answer, and the server sees each request once; the kept
// connection carries the next request.
TEST(HttpExchangeHttp2, AnAnswerCutOffOrLateEndsWithItsFailure)
{
    struct Row {
        const char* name;
        const char* path;
        std::chrono::milliseconds stallLimit;
        std::chrono::milliseconds deadline;
        // The start of the message that says which limit passed ("" for none).
        const char* message;
        QList<NetworkFailure> failures;
    };
    using F = NetworkFailure;
    const Row rows[] = {
        {"a stream reset mid-answer", "/reset/v1/models", 0ms, 0ms, "", {F::closedEarly}},
        // The stream is found short as its last frame comes, which may be
        // before its head was handed on.
        {"a stream ended short of its length",
         "/short/v1/models",
         0ms,
         0ms,
         "",
         {F::closedEarly, F::closedWithoutAnswer}},
        {"a stream reset before its answer", "/resethead/v1/models", 0ms, 0ms, "", {F::closedWithoutAnswer}},
        {"no answer at all", "/stall/v1/models", 300ms, 0ms, "No data moved", {F::timedOut}},
        {"an answer that stops mid-body", "/stallbody/v1/models", 300ms, 0ms, "No data moved", {F::timedOut}},
        {"an answer that trickles without end", "/trickle/v1/models", 0ms, 1000ms, "No complete answer", {F::timedOut}},
    };
    Http2Fixture h2;
    ASSERT_NO_FATAL_FAILURE(h2.start());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpExchange exchange("GET", urlOf(h2.server, QString::fromLatin1(row.path)), {}, HttpBody());
        exchange.setStallLimit(row.stallLimit);
        exchange.setDeadline(row.deadline);
        const int requestsBefore = h2.server.stats().value(QLatin1String("requests")).toInt();
        ASSERT_NO_FATAL_FAILURE(finish(exchange));
        // The server's own ending is its answer: the request is not sent again.
        const auto requests = [&] { return h2.server.stats().value(QLatin1String("requests")).toInt(); };
        ASSERT_TRUE(waitUntil([&] { return requests() > requestsBefore; }));
        EXPECT_EQ(requests(), requestsBefore + 1);
        EXPECT_TRUE(row.failures.contains(exchange.failure()))
            << int(exchange.failure()) << ": " << exchange.errorString().toStdString();
        EXPECT_NE(exchange.failure(), NetworkFailure::none);
        EXPECT_TRUE(exchange.errorString().startsWith(QLatin1String(row.message)))
            << exchange.errorString().toStdString();
    }
    HttpExchange next("GET", urlOf(h2.server, QStringLiteral("/v1/models")), {}, HttpBody());
    ASSERT_NO_FATAL_FAILURE(finish(next));
    EXPECT_EQ(next.status(), 200) << next.errorString().toStdString();
    EXPECT_EQ(next.read(1024), R"({"object":"list","data":[]})");
    h2.expectHttp2Connections(1);
}

// An upload of 64 MB to a server that takes none of it (it gives no
// flow-control window back): the recording is read no further than the
// window and the exchange's upload buffer hold, and the exchange ends at its
// stall limit.
TEST(HttpExchangeHttp2, AnUploadTheServerDoesNotTakeIsReadNoFurtherThanItGoes)
{
    Http2Fixture h2;
    ASSERT_NO_FATAL_FAILURE(h2.start());
    constexpr qint64 kBody = 64 * 1024 * 1024;
    qint64 taken = 0;
    HttpForm form;
    form.addFile("file", "audio.wav", "audio/wav", std::make_unique<CountingBody>(kBody, taken), kBody);
    HttpExchange exchange("POST", urlOf(h2.server, QStringLiteral("/noread/v1/audio/transcriptions")), {}, HttpBody());
    exchange.setForm(std::move(form));
    exchange.setStallLimit(1s);
    ASSERT_NO_FATAL_FAILURE(finish(exchange));
    EXPECT_EQ(exchange.failure(), NetworkFailure::timedOut) << exchange.errorString().toStdString();
    // The window (64 KB), the upload buffer (256 KB) and a margin.
    EXPECT_LT(taken, 1024 * 1024) << "the recording was read ahead of the connection";
    h2.expectHttp2Connections(1);
}

namespace {

// The most body bytes of a 100 MB refusal that may go out: its cap, what
// the connection's kernel buffers and the frames under way hold, and the
// reset's way back; far less than the body.
constexpr qint64 kFarPastTheCap = 8 * 1024 * 1024;

// Waits until the server's huge answer ended, and gives what of it went out.
qint64 hugeSentWhenEnded(const Http2Server& server)
{
    EXPECT_TRUE(waitUntil([&] { return server.stats().value(QLatin1String("hugeEnded")).toBool(); }));
    return server.stats().value(QLatin1String("hugeSent")).toInteger();
}

} // namespace

// A 401 with a body of 100 MB, sent as fast as HTTP/2's flow control lets it:
// the exchange ends at its cap with what it took, on the shared session (the
// stream is reset, the connection kept for the next request) and on the key
// check's own connection; the server sent far less than the body.
TEST(HttpExchangeHttp2, ARefusalOf100MbEndsAtItsCap)
{
    constexpr qint64 kCap = 16 * 1024;
    {
        SCOPED_TRACE("shared session");
        Http2Fixture h2;
        ASSERT_NO_FATAL_FAILURE(h2.start());
        HttpExchange exchange("GET", urlOf(h2.server, QStringLiteral("/huge401/v1/models")), {}, HttpBody());
        exchange.setBodyCap(1024 * 1024, kCap);
        ASSERT_NO_FATAL_FAILURE(finish(exchange));
        EXPECT_TRUE(exchange.exceeded());
        EXPECT_EQ(exchange.failure(), NetworkFailure::tooLarge) << exchange.errorString().toStdString();
        EXPECT_EQ(exchange.status(), 401);
        EXPECT_EQ(exchange.read(kCap + 1), serverBody(kCap));
        // The kept connection carries the next request, and the refusal's
        // stream ends (reset) rather than going on beside it.
        HttpExchange next("GET", urlOf(h2.server, QStringLiteral("/v1/models")), {}, HttpBody());
        ASSERT_NO_FATAL_FAILURE(finish(next));
        EXPECT_EQ(next.status(), 200) << next.errorString().toStdString();
        EXPECT_LT(hugeSentWhenEnded(h2.server), kFarPastTheCap);
        EXPECT_EQ(h2.server.stats().value(QLatin1String("clientResets")).toInt(), 1);
        h2.expectHttp2Connections(1);
    }
    {
        SCOPED_TRACE("the key check's own connection");
        Http2Fixture h2;
        ASSERT_NO_FATAL_FAILURE(h2.start());
        OpenAIBaseUrl base(h2.server.baseUrl(QStringLiteral("/huge401")));
        QFuture<OpenAIApi::KeyCheck> check = OpenAIApi::checkKey(kKey);
        ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
        EXPECT_EQ(check.result().result, OpenAIKeyValidationResult::failed);
        // A 401 not read whole is never OpenAI's own word on the key.
        EXPECT_EQ(check.result().failure, OpenAIApi::KeyCheck::Failure::answeredInPlace);
        EXPECT_LT(hugeSentWhenEnded(h2.server), kFarPastTheCap);
        h2.expectHttp2Connections(1);
    }
}
