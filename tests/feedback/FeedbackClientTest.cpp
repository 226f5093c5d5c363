// SPDX-License-Identifier: MIT
// The feedback client against a real HTTP server on 127.0.0.1: the request
// it sends, how each answer is read, and which failures end in the queue.
#include "FeedbackServiceRig.h"
#include "core/OpenAIApi.h"
#include "core/TranscriptionError.h"
#include "support/HandlerGate.h"
#include "support/HugeAnswerServer.h"
#include "support/LocalHttpServer.h"
#include "support/RawAnswerServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace qrv;
using namespace qrv::test;

namespace {

// What the server saw of the requests it answered.
struct SeenRequests {
    std::mutex mutex;
    std::vector<httplib::Request> requests;

    void add(const httplib::Request& request)
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return requests.size();
    }
    httplib::Request at(std::size_t index)
    {
        std::lock_guard lock(mutex);
        return requests.at(index);
    }
};

struct Answer {
    int status = 200;
    std::string body;
    std::string retryAfter; // empty: no header
};

// A server that gives `answer` to every report.
void serve(LocalHttpServer& server, SeenRequests& seen, const Answer& answer)
{
    server.server().Post("/api/feedback",
                         [&seen, answer](const httplib::Request& request, httplib::Response& response) {
                             seen.add(request);
                             response.status = answer.status;
                             if (!answer.retryAfter.empty())
                                 response.set_header("Retry-After", answer.retryAfter);
                             response.set_content(answer.body, "application/json");
                         });
    server.start();
}

} // namespace

TEST(FeedbackClient, SendsThePayloadWithTheKeyAndTheInstallId)
{
    SeenRequests seen; // outlives the server, whose threads write into it
    LocalHttpServer server;
    serve(server, seen, Answer{200, "{}", {}});
    FeedbackServiceRig rig(server.baseUrl());

    const FeedbackRequestPayload payload = samplePayload();
    const FeedbackSubmission result = rig.submit(payload);
    EXPECT_EQ(result.outcome, FeedbackSubmission::Outcome::sent);
    EXPECT_EQ(result.message, english("feedback.sent_message"));
    EXPECT_TRUE(rig.storedQueue().isEmpty());

    ASSERT_EQ(seen.count(), 1u);
    const httplib::Request request = seen.at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(request.get_header_value("X-App-Feedback-Key"), FeedbackService::kFeedbackKey);
    const QString installId = rig.settings->value(QStringLiteral("feedback.installID")).toString();
    EXPECT_EQ(installId.size(), 36) << "the first submission makes the install id";
    EXPECT_EQ(QString::fromStdString(request.get_header_value("X-App-Install-Id")), installId);
    EXPECT_EQ(FeedbackRequestPayload::fromJson(
                  QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object()),
              payload);
}

TEST(FeedbackClient, TheInstallIdStaysAcrossLaunchesAndABlankOneIsReplaced)
{
    SeenRequests seen; // outlives the server, whose threads write into it
    LocalHttpServer server;
    serve(server, seen, Answer{201, "", {}});
    FeedbackServiceRig rig(server.baseUrl());
    EXPECT_EQ(rig.submit(samplePayload()).outcome, FeedbackSubmission::Outcome::sent) << "201 counts as delivered";
    rig.reopen();
    EXPECT_EQ(rig.submit(samplePayload()).outcome, FeedbackSubmission::Outcome::sent);
    ASSERT_EQ(seen.count(), 2u);
    EXPECT_EQ(seen.at(0).get_header_value("X-App-Install-Id"), seen.at(1).get_header_value("X-App-Install-Id"));

    rig.settings->setValue(QStringLiteral("feedback.installID"), QStringLiteral("  "));
    rig.submit(samplePayload());
    ASSERT_EQ(seen.count(), 3u);
    const std::string replaced = seen.at(2).get_header_value("X-App-Install-Id");
    EXPECT_EQ(replaced.size(), 36u);
    EXPECT_NE(replaced, seen.at(0).get_header_value("X-App-Install-Id"));
}

TEST(FeedbackClient, AStoredInstallIdThatWouldEndItsHeaderLineIsReplacedNeverSent)
{
    LocalHttpServer server;
    SeenRequests seen;
    serve(server, seen, Answer{200, "{}", {}});
    FeedbackServiceRig rig(server.baseUrl());
    const QString stored[] = {QStringLiteral("0F8E7A6B\r\nX-Injected: yes"),
                              QStringLiteral("0F8E7A6B\nX-Injected: yes"), QStringLiteral("0F8E 7A6B"),
                              QStringLiteral("0F8E\t7A6B")};
    for (const QString& id : stored) {
        SCOPED_TRACE(id.toStdString());
        rig.settings->setValue(QStringLiteral("feedback.installID"), id);
        const std::size_t before = seen.count();
        EXPECT_EQ(rig.submit(samplePayload()).outcome, FeedbackSubmission::Outcome::sent);
        ASSERT_EQ(seen.count(), before + 1);
        const httplib::Request request = seen.at(before);
        EXPECT_FALSE(request.has_header("X-Injected"));
        const QString sent = QString::fromStdString(request.get_header_value("X-App-Install-Id"));
        EXPECT_EQ(sent.size(), 36) << "a new id is made";
        EXPECT_EQ(rig.settings->value(QStringLiteral("feedback.installID")).toString(), sent) << "and kept";
    }
}

namespace {

struct StatusCase {
    const char* name;
    Answer answer;
    FeedbackSubmission::Outcome outcome; // of submit()
    QString message;                     // what the user is shown
    std::optional<double> retry;         // of send()'s error
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class Status : public ::testing::TestWithParam<StatusCase> {};

} // namespace

TEST_P(Status, EachAnswerIsDeliveredQueuedOrShown)
{
    const StatusCase& c = GetParam();
    SeenRequests seen; // outlives the server, whose threads write into it
    LocalHttpServer server;
    serve(server, seen, c.answer);
    FeedbackServiceRig rig(server.baseUrl());

    const FeedbackSubmission attempt = rig.send(samplePayload());
    ASSERT_TRUE(attempt.error) << "a single attempt is not delivered";
    EXPECT_EQ(attempt.error->kind, FeedbackSubmissionError::Kind::server);
    EXPECT_EQ(attempt.error->statusCode, c.answer.status);
    EXPECT_EQ(attempt.error->retryAfterSeconds, c.retry);
    EXPECT_TRUE(rig.storedQueue().isEmpty()) << "send() queues nothing";

    const FeedbackSubmission submission = rig.submit(samplePayload());
    EXPECT_EQ(submission.outcome, c.outcome);
    if (c.outcome == FeedbackSubmission::Outcome::queued) {
        EXPECT_EQ(submission.message, english("feedback.queued_message"));
        EXPECT_EQ(rig.storedQueue().size(), 1);
    } else {
        ASSERT_TRUE(submission.error);
        EXPECT_EQ(submission.error->errorDescription(), c.message);
        EXPECT_TRUE(rig.storedQueue().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackClient, Status,
    ::testing::Values(
        StatusCase{"a_400_shows_the_form_error_not_the_body", Answer{400, R"({"message":"message too short"})", {}},
                   FeedbackSubmission::Outcome::failed, english("feedback.error.form"), std::nullopt},
        StatusCase{"a_403_says_feedback_is_unavailable", Answer{403, "{}", {}}, FeedbackSubmission::Outcome::failed,
                   english("feedback.error.unavailable"), std::nullopt},
        StatusCase{"a_404_quotes_the_servers_own_message", Answer{404, R"({"message":"Ce service a déménagé."})", {}},
                   FeedbackSubmission::Outcome::failed,
                   localizedText(QStringLiteral("feedback.error.service_said"),
                                 {QStringLiteral("404"), QStringLiteral("Ce service a déménagé.")},
                                 InterfaceLanguage::english),
                   std::nullopt},
        StatusCase{"a_404_without_an_error_body_shows_the_generic_error", Answer{404, "<html>nope</html>", {}},
                   FeedbackSubmission::Outcome::failed, english("feedback.error.generic"), std::nullopt},
        StatusCase{"a_404_with_a_blank_message_shows_the_generic_error", Answer{404, R"({"message":"  "})", {}},
                   FeedbackSubmission::Outcome::failed, english("feedback.error.generic"), std::nullopt},
        StatusCase{"a_429_with_retry_seconds_is_queued",
                   Answer{429, "", "120"},
                   FeedbackSubmission::Outcome::queued,
                   {},
                   120.0},
        StatusCase{"a_429_with_an_http_date_is_queued",
                   Answer{429, "", "Thu, 01 Jan 2026 12:05:00 GMT"},
                   FeedbackSubmission::Outcome::queued,
                   {},
                   300.0},
        StatusCase{"a_500_is_queued", Answer{500, "oops", {}}, FeedbackSubmission::Outcome::queued, {}, std::nullopt},
        StatusCase{"a_503_takes_the_bodys_retry_over_the_header",
                   Answer{503, R"({"message":"busy","data":{"retryAfterSeconds":42}})", "120"},
                   FeedbackSubmission::Outcome::queued,
                   {},
                   42.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The service's own words, in whatever language it speaks, never stand
// bare on the form: a sentence in the interface language says the service
// did not take the report, and quotes them made fit for a label (one line,
// no turn of the text's direction, never longer than a label shows).
TEST(FeedbackClient, TheServicesOwnWordsAreQuotedAfterASentenceInTheInterfaceLanguage)
{
    const std::string longWords = QStringLiteral("closed ").repeated(100).toStdString();
    struct Row {
        const char* what;
        std::string body;
        QString quoted; // null: cut short, with "…" at its end
    };
    const Row rows[] = {
        {"a sentence of its own", R"({"message":"Feedback for this version is closed."})",
         QStringLiteral("Feedback for this version is closed.")},
        {"words over two lines and with a turn of direction",
         R"({"message":"  Feedback is closed.\n\u202eUse the forum.  "})",
         QStringLiteral("Feedback is closed. Use the forum.")},
        {"words longer than a label shows", R"({"message":")" + longWords + R"("})", QString()},
    };
    for (InterfaceLanguage language :
         {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(rawValue(language).toStdString() + ": " + row.what);
            SeenRequests seen;
            LocalHttpServer server;
            serve(server, seen, Answer{410, row.body, {}});
            FeedbackServiceRig rig(server.baseUrl());
            rig.language = language;
            const FeedbackSubmission submission = rig.submit(samplePayload());
            EXPECT_EQ(submission.outcome, FeedbackSubmission::Outcome::failed);
            ASSERT_TRUE(submission.error);
            const QString said = submission.error->errorDescription();
            if (!row.quoted.isNull()) {
                EXPECT_EQ(said, localizedText(QStringLiteral("feedback.error.service_said"),
                                              {QStringLiteral("410"), row.quoted}, language));
                continue;
            }
            const QString sentence = localizedText(QStringLiteral("feedback.error.service_said"),
                                                   {QStringLiteral("410"), QString()}, language);
            const QString closing = sentence.right(1);
            EXPECT_TRUE(said.startsWith(sentence.chopped(1))) << said.toStdString();
            EXPECT_TRUE(said.endsWith(QStringLiteral("…") + closing)) << said.toStdString();
            EXPECT_LE(said.size(), sentence.size() + OpenAIApi::kMaxShownDetail + 1) << said.toStdString();
        }
    }
}

TEST(FeedbackClient, ARefusedConnectionIsQueued)
{
    QString refusedBase;
    {
        LocalHttpServer server;
        server.start();
        refusedBase = server.baseUrl();
    }
    FeedbackServiceRig rig(refusedBase);
    const FeedbackSubmission attempt = rig.send(samplePayload());
    ASSERT_TRUE(attempt.error);
    EXPECT_EQ(attempt.error->kind, FeedbackSubmissionError::Kind::network);
    EXPECT_EQ(attempt.error->message, english("network.failure.cannot_connect"));

    const FeedbackSubmission submission = rig.submit(samplePayload());
    EXPECT_EQ(submission.outcome, FeedbackSubmission::Outcome::queued);
    // A server that is down may well be up later: it goes by itself.
    EXPECT_EQ(submission.message, english("feedback.queued_message"));
    ASSERT_EQ(rig.storedQueue().size(), 1);
    EXPECT_EQ(rig.storedQueue().first().payload, samplePayload());
}

// A failure that lasts until someone acts (a proxy that asks for a password,
// an answer that is not HTTP) keeps the report queued, and the form names it
// with what to do instead of promising a later attempt that cannot help.
TEST(FeedbackClient, ALastingFailureIsQueuedAndNamedWithWhatToDo)
{
    struct Row {
        const char* name;
        QByteArray answer;
        const char* sentence;
    };
    const Row rows[] = {
        {"a proxy asking for a password",
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
         "Content-Length: 0\r\n\r\n",
         "network.failure.proxy_password"},
        {"an answer that is not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", "network.failure.not_http"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawAnswerServer server(row.answer);
        FeedbackServiceRig rig(server.address());
        const FeedbackSubmission submission = rig.submit(samplePayload());
        EXPECT_EQ(submission.outcome, FeedbackSubmission::Outcome::queued);
        EXPECT_EQ(submission.message, english("feedback.saved_not_sent").arg(english(row.sentence)));
        EXPECT_EQ(rig.storedQueue().size(), 1);
    }
}

TEST(FeedbackClient, AServerThatStallsPastTheTimeoutIsANetworkFailureAndQueued)
{
    HandlerGate gate;
    LocalHttpServer server;
    server.server().Post("/api/feedback", [&](const httplib::Request&, httplib::Response& response) {
        gate.waitOpen();
        response.status = 200;
    });
    server.start();
    {
        FeedbackServiceRig rig(server.baseUrl(), std::chrono::milliseconds(300));
        const FeedbackSubmission submission = rig.submit(samplePayload());
        EXPECT_EQ(submission.outcome, FeedbackSubmission::Outcome::queued);
        EXPECT_EQ(rig.storedQueue().size(), 1);
    }
    gate.open();
}

TEST(FeedbackClient, AnAnswerThatTricklesPastTheDeadlineIsANetworkFailure)
{
    LocalHttpServer server;
    std::atomic<int> bytes{0};
    server.server().Post("/api/feedback", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
            if (!sink.write(" ", 1))
                return false;
            ++bytes;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the server's pace
            return true;
        });
    });
    server.start();
    FeedbackServiceRig rig(server.baseUrl());
    std::optional<FeedbackSubmission> attempt;
    rig.service->send(samplePayload(), nullptr, [&](const FeedbackSubmission& s) { attempt = s; });
    ASSERT_TRUE(waitUntil([&] { return bytes.load() >= 3; }));
    rig.clock.advance(FeedbackServiceParts{}.requestDeadline - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(attempt.has_value()) << "the deadline has not passed yet";
    rig.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return attempt.has_value(); }));
    ASSERT_TRUE(attempt->error);
    EXPECT_EQ(attempt->error->kind, FeedbackSubmissionError::Kind::network);
    EXPECT_EQ(attempt->error->message, english("network.failure.timed_out"));
    EXPECT_EQ(rig.clock.liveTimers(), 0u) << "nothing of the request is left scheduled";
}

// An answer of 100 MB while the app's thread is busy (held here, as a loaded
// machine holds it): the connection gives the cap and a short read-ahead, and
// the answer is told by its status as a short one is.
TEST(FeedbackClient, AnAnswerOf100MbIsReadNoFurtherThanItsCapAndToldByItsStatus)
{
    constexpr size_t kFarPastTheCap = 4 * 1024 * 1024;
    struct Row {
        int status;
        std::optional<FeedbackSubmissionError::Kind> error; // none: delivered
        QString message;
    };
    const Row rows[] = {
        {200, std::nullopt, english("feedback.sent_message")},
        {401, FeedbackSubmissionError::Kind::server, english("feedback.error.generic")},
        {500, FeedbackSubmissionError::Kind::server, english("feedback.error.server")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        HugeAnswerServer server("/api/feedback", row.status, "application/json", kHugeAnswerBytes);
        FeedbackServiceRig rig(server.baseUrl());
        std::optional<FeedbackSubmission> attempt;
        ASSERT_NO_FATAL_FAILURE(expectReadNoFurtherThanTheCap(
            server, kFarPastTheCap,
            [&] { rig.service->send(samplePayload(), nullptr, [&](const FeedbackSubmission& s) { attempt = s; }); },
            [&] { return attempt.has_value(); }));
        if (!row.error) {
            EXPECT_EQ(attempt->outcome, FeedbackSubmission::Outcome::sent);
            EXPECT_EQ(attempt->message, row.message);
            continue;
        }
        ASSERT_TRUE(attempt->error);
        EXPECT_EQ(attempt->error->kind, *row.error);
        EXPECT_EQ(attempt->error->statusCode, row.status);
        EXPECT_EQ(attempt->error->message, row.message);
    }
}

TEST(FeedbackClient, WithoutAServiceAddressNothingIsSentOrQueued)
{
    FeedbackServiceRig rig(QString{});
    EXPECT_FALSE(rig.service->isConfigured());
    const FeedbackSubmission submission = rig.submit(samplePayload());
    ASSERT_TRUE(submission.error);
    EXPECT_EQ(submission.error->kind, FeedbackSubmissionError::Kind::notConfigured);
    EXPECT_EQ(submission.error->message, english("feedback.error.not_configured"));
    EXPECT_TRUE(rig.storedQueue().isEmpty());
}

TEST(FeedbackClient, AFormThatClosedStillHasItsReportQueued)
{
    QString refusedBase;
    {
        LocalHttpServer server;
        server.start();
        refusedBase = server.baseUrl();
    }
    FeedbackServiceRig rig(refusedBase);
    bool called = false;
    {
        QObject form;
        rig.service->submit(samplePayload(), &form, [&called](const FeedbackSubmission&) { called = true; });
    }
    ASSERT_TRUE(waitUntil([&] { return rig.storedQueue().size() == 1; }));
    EXPECT_FALSE(called) << "nobody is told once the form is gone";
}
