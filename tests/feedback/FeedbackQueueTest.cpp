// SPDX-License-Identifier: MIT
// The retry queue: what is sent when, in which order, what stays, what is
// dropped, and that the stored queue outlives the process.
#include "FeedbackServiceRig.h"
#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "support/ChildEntry.h"
#include "support/HandlerGate.h"
#include "support/LocalHttpServer.h"
#include "support/RawAnswerServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

struct QueueAnswer {
    int status = 200;
    std::string retryAfter; // empty: no header
};

// A feedback server that answers from a script (then 200 when it runs out)
// and notes the message of every report it was sent, in order.
class ScriptedServer {
public:
    ScriptedServer()
    {
        m_server.server().Post("/api/feedback", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_messages.append(QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                                  .object()
                                  .value(QStringLiteral("message"))
                                  .toString());
            QueueAnswer answer;
            if (!m_script.empty()) {
                answer = m_script.front();
                m_script.pop_front();
            }
            response.status = answer.status;
            if (!answer.retryAfter.empty())
                response.set_header("Retry-After", answer.retryAfter);
            response.set_content("{}", "application/json");
        });
        m_server.start();
    }

    void script(std::initializer_list<QueueAnswer> answers)
    {
        std::lock_guard lock(m_mutex);
        m_script.insert(m_script.end(), answers);
    }
    QStringList messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    QString baseUrl() const { return m_server.baseUrl(); }

private:
    LocalHttpServer m_server;
    std::mutex m_mutex;
    std::deque<QueueAnswer> m_script;
    QStringList m_messages;
};

QString refusedAddress()
{
    LocalHttpServer server;
    server.start();
    return server.baseUrl();
}

// Lets the queue's own passes (each on a later turn of the event loop) run
// until the server has seen `count` reports and the last pass has ended.
bool waitForReports(ScriptedServer& server, FeedbackService& service, int count)
{
    return waitUntil([&] { return server.messages().size() >= count && !service.isProcessingQueue(); })
           && server.messages().size() == count;
}

void plantQueue(FeedbackServiceRig& rig, const QStringList& messages)
{
    QList<QueuedFeedback> queue;
    for (const QString& message : messages)
        queue.append(QueuedFeedback{QUuid::createUuid(), rig.clock.now(), samplePayload(message)});
    rig.service->queueStore().save(queue);
}

} // namespace

TEST(FeedbackQueue, ARateLimitedReportIsSentAgainAtOnceThenWaitsForTheServersTime)
{
    ScriptedServer server;
    server.script({{429, "90"}, {429, "90"}});
    FeedbackServiceRig rig(server.baseUrl());
    rig.service->startRetryLoop();
    EXPECT_EQ(rig.submit(samplePayload()).outcome, FeedbackSubmission::Outcome::queued);
    ASSERT_TRUE(waitForReports(server, *rig.service, 2)) << "the first pass goes out without waiting";
    EXPECT_EQ(rig.service->queueStore().nextRetryAt(), rig.clock.now().addSecs(90));
    EXPECT_EQ(rig.clock.nextDue(), rig.clock.now().addSecs(90));

    rig.clock.advance(89s);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.messages().size(), 2);
    rig.clock.advance(1s);
    ASSERT_TRUE(waitForReports(server, *rig.service, 3));
    EXPECT_TRUE(rig.storedQueue().isEmpty());
    EXPECT_FALSE(rig.service->queueStore().nextRetryAt()) << "a delivery clears the retry date";
}

TEST(FeedbackQueue, ARateLimitedSubmissionWaitsWithTheOthersForARetryDateAhead)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("older")});
    const QDateTime retryAt = rig.clock.now().addSecs(120);
    rig.service->queueStore().setNextRetryAt(retryAt);
    rig.service->startRetryLoop();
    server.script({{429, "5"}});
    EXPECT_EQ(rig.submit(samplePayload(QStringLiteral("newer"))).outcome, FeedbackSubmission::Outcome::queued);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.messages(), QStringList{QStringLiteral("newer")}) << "only the submission itself went out";
    EXPECT_EQ(rig.service->queueStore().nextRetryAt(), retryAt) << "the submission's own wait is not used";
    rig.clock.advance(120s);
    ASSERT_TRUE(waitForReports(server, *rig.service, 3));
    EXPECT_EQ(server.messages(), (QStringList{"newer", "older", "newer"}));
    EXPECT_TRUE(rig.storedQueue().isEmpty());
}

TEST(FeedbackQueue, AServerErrorWithoutARetryValueWaitsFiveMinutes)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("first")});
    server.script({{503, {}}});
    rig.service->startRetryLoop();
    ASSERT_TRUE(waitForReports(server, *rig.service, 1));
    EXPECT_EQ(rig.service->queueStore().nextRetryAt(), rig.clock.now().addSecs(300));
    EXPECT_EQ(rig.storedQueue().size(), 1);
}

TEST(FeedbackQueue, AZeroNegativeOrAbsurdWaitNeverMakesTheQueueSendAgainBeforeTheShortestBackoff)
{
    struct Row {
        const char* name;
        std::string retryAfter;
        std::chrono::seconds wait; // until the next attempt
    };
    const Row rows[] = {
        {"zero", "0", 30s},
        {"negative", "-5", 30s},
        {"a fraction of a second", "0.2", 30s},
        {"zero among blanks", "  0  ", 30s},
        {"a date in the past", "Wed, 21 Oct 2015 07:28:00 GMT", 30s},
        {"not a number", "soon", 300s},
        {"absurdly far", "1e300", 86400s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        server.script({{503, row.retryAfter}, {503, row.retryAfter}});
        FeedbackServiceRig rig(server.baseUrl());
        plantQueue(rig, {QStringLiteral("first")});
        rig.service->startRetryLoop();
        ASSERT_TRUE(waitForReports(server, *rig.service, 1));
        const QDateTime failedAt = rig.clock.now();
        EXPECT_EQ(rig.service->queueStore().nextRetryAt(), failedAt.addSecs(row.wait.count()));
        EXPECT_EQ(rig.clock.nextDue(), failedAt.addSecs(row.wait.count()));

        // Second by second up to the retry date: the server hears nothing more.
        for (std::chrono::seconds passed{1}; passed < row.wait && passed <= 40s; ++passed) {
            rig.clock.advance(1s);
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(server.messages().size(), 1) << "attempts before the retry date";

        // At the date the report goes again, and the next wait is as long.
        rig.clock.advance(row.wait - std::chrono::seconds(failedAt.secsTo(rig.clock.now())));
        ASSERT_TRUE(waitForReports(server, *rig.service, 2));
        EXPECT_EQ(rig.service->queueStore().nextRetryAt(), rig.clock.now().addSecs(row.wait.count()));
        EXPECT_EQ(rig.storedQueue().size(), 1);
    }
}

TEST(FeedbackQueue, ARefusedReportIsDroppedAndTheNextGoesAtOnce)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("refused"), QStringLiteral("taken")});
    server.script({{400, {}}});
    rig.service->startRetryLoop();
    ASSERT_TRUE(waitForReports(server, *rig.service, 2));
    EXPECT_EQ(server.messages(), (QStringList{"refused", "taken"}));
    EXPECT_TRUE(rig.storedQueue().isEmpty());
}

TEST(FeedbackQueue, ReportsQueuedOfflineGoOutOldestFirstWhenTheNetworkComesBack)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    rig.service->startRetryLoop();
    rig.reachability.report(false);
    plantQueue(rig, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    rig.service->queueStore().setNextRetryAt(rig.clock.now().addSecs(600));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.messages().isEmpty());

    rig.reachability.report(true);
    ASSERT_TRUE(waitForReports(server, *rig.service, 3)) << "the network's return ignores the retry date";
    EXPECT_EQ(server.messages(), (QStringList{"one", "two", "three"}));
    EXPECT_TRUE(rig.storedQueue().isEmpty());
}

TEST(FeedbackQueue, ATimerThatFiresOfflineSendsNothingUntilTheNetworkReturns)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("waiting")});
    rig.service->queueStore().setNextRetryAt(rig.clock.now().addSecs(60));
    rig.service->startRetryLoop();
    EXPECT_TRUE(rig.service->hasPendingRetryTimer());
    rig.reachability.report(false);
    rig.clock.advance(61s);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_EQ(rig.clock.liveTimers(), 0u) << "nothing is scheduled while offline";
    rig.reachability.report(true);
    ASSERT_TRUE(waitForReports(server, *rig.service, 1));
}

TEST(FeedbackQueue, ALaunchWithARetryDateAheadArmsATimerForTheRest)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("later")});
    rig.service->queueStore().setNextRetryAt(rig.clock.now().addSecs(600));
    rig.reopen();
    rig.service->startRetryLoop();
    EXPECT_EQ(rig.clock.nextDue(), rig.clock.now().addSecs(600));
    rig.reachability.report(true);
    EXPECT_EQ(rig.clock.liveTimers(), 1u) << "the monitor's first report arms the same date again";
    EXPECT_EQ(rig.clock.nextDue(), rig.clock.now().addSecs(600));
    rig.clock.advance(600s);
    ASSERT_TRUE(waitForReports(server, *rig.service, 1));
}

TEST(FeedbackQueue, AStoredRetryDateMoreThanADayAheadIsBroughtBackToADay)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("parked")});
    rig.service->queueStore().setNextRetryAt(rig.clock.now().addYears(10));
    rig.service->startRetryLoop();
    EXPECT_EQ(rig.clock.nextDue(), rig.clock.now().addSecs(86400));
    EXPECT_EQ(rig.service->queueStore().nextRetryAt(), rig.clock.now().addSecs(86400));
}

TEST(FeedbackQueue, ANetworkFailureSetsAGrowingBackoffInsteadOfParkingTheQueue)
{
    // Without a back-off the queue waited for a network change that a
    // monitor whose path stays usable never reports.
    const QString address = refusedAddress();
    FeedbackServiceRig rig(address);
    plantQueue(rig, {QStringLiteral("stuck")});
    rig.service->startRetryLoop();
    const QDateTime start = rig.clock.now();
    ASSERT_TRUE(waitUntil([&] { return rig.service->queueStore().nextRetryAt().has_value(); }));
    EXPECT_EQ(rig.service->queueStore().nextRetryAt(), start.addSecs(30));
    EXPECT_TRUE(rig.service->isNetworkAvailable());
    EXPECT_EQ(rig.clock.nextDue(), start.addSecs(30));

    rig.clock.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return rig.service->queueStore().nextRetryAt() == start.addSecs(30 + 60); }))
        << "the second failure waits twice as long";
    EXPECT_EQ(rig.storedQueue().size(), 1);
}

TEST(FeedbackQueue, ASuccessfulSubmissionWakesTheQueue)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("backed off")});
    rig.service->queueStore().setNextRetryAt(rig.clock.now().addSecs(1800));
    rig.service->startRetryLoop();
    EXPECT_EQ(rig.submit(samplePayload(QStringLiteral("fresh"))).outcome, FeedbackSubmission::Outcome::sent);
    ASSERT_TRUE(waitForReports(server, *rig.service, 2));
    EXPECT_EQ(server.messages(), (QStringList{"fresh", "backed off"}));
    EXPECT_TRUE(rig.storedQueue().isEmpty());
}

TEST(FeedbackQueue, AReportQueuedDuringAPassIsKept)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("old")});
    server.script({{500, "60"}, {500, "60"}});
    rig.service->startRetryLoop();
    const FeedbackSubmission submission = rig.submit(samplePayload(QStringLiteral("new")));
    EXPECT_EQ(submission.outcome, FeedbackSubmission::Outcome::queued);
    ASSERT_TRUE(waitUntil([&] { return !rig.service->isProcessingQueue() && server.messages().size() >= 2; }));
    QStringList stored;
    for (const QueuedFeedback& record : rig.storedQueue())
        stored << record.payload.message;
    EXPECT_EQ(stored, (QStringList{"old", "new"}));
}

// A report the service read whole before it closed the connection without a
// word may have been filed: it is never sent again on its own, whatever asks
// for a pass afterwards (a back-off running out, the network coming back).
// From the form it is told as closed without an answer and not queued, so
// the user decides whether to send it again; a queued report that meets it
// leaves the queue.
TEST(FeedbackQueue, AReportReadWholeAndLeftUnansweredIsSentOnceOnly)
{
    // Reads each request whole, then closes without a byte of an answer.
    RawAnswerServer server{QByteArray()};
    const auto expectNothingMoreSent = [&server](FeedbackServiceRig& rig) {
        const int requests = server.requests();
        rig.clock.advance(std::chrono::seconds(FeedbackService::kLongestNetworkBackoff));
        rig.reachability.report(false);
        rig.reachability.report(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return !rig.service->isProcessingQueue(); }));
        EXPECT_EQ(server.requests(), requests) << "the report went again";
        EXPECT_TRUE(rig.storedQueue().isEmpty());
        EXPECT_FALSE(rig.service->queueStore().nextRetryAt().has_value());
    };
    {
        SCOPED_TRACE("sent from the form");
        FeedbackServiceRig rig(server.address());
        rig.service->startRetryLoop();
        const FeedbackSubmission submission = rig.submit(samplePayload(QStringLiteral("from the form")));
        EXPECT_EQ(submission.outcome, FeedbackSubmission::Outcome::failed);
        ASSERT_TRUE(submission.error);
        EXPECT_EQ(submission.error->kind, FeedbackSubmissionError::Kind::network);
        EXPECT_EQ(submission.error->message, english("network.failure.closed_without_answer"));
        EXPECT_EQ(server.requests(), 1);
        ASSERT_NO_FATAL_FAILURE(expectNothingMoreSent(rig));
    }
    {
        SCOPED_TRACE("queued earlier");
        FeedbackServiceRig rig(server.address());
        plantQueue(rig, {QStringLiteral("queued"), QStringLiteral("next")});
        rig.service->startRetryLoop();
        ASSERT_TRUE(waitUntil([&] { return server.requests() >= 3 && !rig.service->isProcessingQueue(); }));
        EXPECT_EQ(server.requests(), 3) << "each queued report goes once, the next at once";
        ASSERT_NO_FATAL_FAILURE(expectNothingMoreSent(rig));
    }
}

TEST(FeedbackQueue, AnEmptyQueueSchedulesNothing)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    rig.service->queueStore().setNextRetryAt(rig.clock.now().addSecs(60));
    rig.service->startRetryLoop();
    rig.reachability.report(true);
    EXPECT_FALSE(rig.service->hasPendingRetryTimer());
    EXPECT_EQ(rig.clock.liveTimers(), 0u);
}

TEST(FeedbackQueue, OneUnreadableRecordIsLoggedAndSetAsideAndTheRestIsSent)
{
    ScriptedServer server;
    FeedbackServiceRig rig(server.baseUrl());
    const QJsonObject good1 =
        QueuedFeedback{QUuid::createUuid(), rig.clock.now(), samplePayload(QStringLiteral("a"))}.toJson();
    const QJsonObject good2 =
        QueuedFeedback{QUuid::createUuid(), rig.clock.now(), samplePayload(QStringLiteral("b"))}.toJson();
    QJsonObject bad = good1;
    bad.insert(QStringLiteral("payload"), QStringLiteral("not an object"));
    rig.settings->setValue(QStringLiteral("feedback.retryQueue"),
                           QJsonDocument(QJsonArray{good1, bad, good2}).toJson(QJsonDocument::Compact));
    rig.service->startRetryLoop();
    ASSERT_TRUE(waitForReports(server, *rig.service, 2));
    EXPECT_EQ(server.messages(), (QStringList{"a", "b"}));

    const QJsonArray aside = QJsonDocument::fromJson(
                                 rig.settings->value(QStringLiteral("feedback.unreadableQueueRecords")).toByteArray())
                                 .array();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside.at(0).toObject(), bad);
    int logged = 0;
    for (const QString& line : DiagnosticLog::readLastLines(100))
        logged += line.contains(QStringLiteral("feedback.queue.load")) ? 1 : 0;
    EXPECT_EQ(logged, 1) << "logged once, not at every load";
}

// A reset while reports are out: a queue pass and a report from the form
// both get their server error after the reset has emptied the queue.
TEST(FeedbackQueue, AResetEmptiesTheQueueAndAnAttemptStillOutBringsNothingBack)
{
    HandlerGate gate;
    std::atomic<int> received{0};
    LocalHttpServer server;
    server.server().Post("/api/feedback", [&](const httplib::Request&, httplib::Response& response) {
        ++received;
        gate.waitOpen();
        response.status = 503;
        response.set_content("{}", "application/json");
    });
    server.start();
    FeedbackServiceRig rig(server.baseUrl());
    plantQueue(rig, {QStringLiteral("queued before the reset")});
    rig.settings->setValue(QStringLiteral("feedback.unreadableQueueRecords"), QByteArray("[\"kept aside\"]"));
    rig.service->startRetryLoop();
    std::optional<FeedbackSubmission> fromForm;
    rig.service->submit(samplePayload(QStringLiteral("sent from the form")), nullptr,
                        [&](const FeedbackSubmission& submission) { fromForm = submission; });
    ASSERT_TRUE(waitUntil([&] { return received.load() == 2 && rig.service->isProcessingQueue(); }));

    rig.service->forgetQueue();
    EXPECT_TRUE(rig.storedQueue().isEmpty());
    EXPECT_FALSE(rig.settings->value(QStringLiteral("feedback.unreadableQueueRecords")).isValid());

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return fromForm.has_value() && !rig.service->isProcessingQueue(); }));
    EXPECT_NE(fromForm->outcome, FeedbackSubmission::Outcome::queued);
    ASSERT_TRUE(fromForm->error.has_value());
    EXPECT_EQ(fromForm->error->statusCode, 503) << "the form hears why its report did not go";
    EXPECT_TRUE(rig.storedQueue().isEmpty()) << "neither report comes back into the queue";
    EXPECT_EQ(rig.service->queueStore().nextRetryAt(), std::nullopt);
    EXPECT_FALSE(rig.service->hasPendingRetryTimer());
    EXPECT_EQ(received.load(), 2);
}

// The first run of the restart test, in a process of its own (a child
// entry, not a test): it queues a report in the real preferences file and
// exits.
QRV_TEST_CHILD_ENTRY(feedbackQueuesAReportAndExits)
{
    std::unique_ptr<SettingsFile> settings = AppPaths::openSettings();
    SystemClock clock;
    FakeNetworkReachability reachability;
    FeedbackServiceParts parts{settings.get(),
                               &clock,
                               &reachability,
                               qEnvironmentVariable("QRV_FEEDBACK_BASE_URL"),
                               [] { return InterfaceLanguage::english; },
                               60s};
    FeedbackService service(std::move(parts));
    // The monitor says offline, so this run's queue sends nothing before it exits.
    service.startRetryLoop();
    reachability.report(false);
    std::optional<FeedbackSubmission> result;
    service.submit(samplePayload(QStringLiteral("from the last run")), nullptr,
                   [&](const FeedbackSubmission& submission) { result = submission; });
    if (!waitUntil([&] { return result.has_value(); })) {
        std::fprintf(stderr, "the report was never answered\n");
        return 1;
    }
    if (result->outcome != FeedbackSubmission::Outcome::queued) {
        std::fprintf(stderr, "the report was not queued (outcome %d)\n", int(result->outcome));
        return 1;
    }
    return 0;
}

TEST(FeedbackQueueRestart, TheQueueOutlivesTheProcess)
{
    ScriptedServer server;
    server.script({{503, "0"}});
    // The first run meets a server error and exits with the report queued.
    ASSERT_EQ(test::runChildEntry("feedbackQueuesAReportAndExits",
                                  {{QStringLiteral("QRV_FEEDBACK_BASE_URL"), server.baseUrl()}}),
              0);
    ASSERT_EQ(server.messages().size(), 1);

    // The next launch finds it in the preferences file and sends it.
    std::unique_ptr<SettingsFile> settings = AppPaths::openSettings();
    SystemClock clock;
    FakeNetworkReachability reachability;
    FeedbackServiceParts parts{
        settings.get(), &clock, &reachability, server.baseUrl(), [] { return InterfaceLanguage::english; }, 60s};
    FeedbackService service(std::move(parts));
    ASSERT_EQ(service.queueStore().load().size(), 1);
    service.startRetryLoop();
    ASSERT_TRUE(waitUntil([&] { return server.messages().size() == 2 && !service.isProcessingQueue(); }));
    EXPECT_EQ(server.messages().last(), QStringLiteral("from the last run"));
    EXPECT_TRUE(service.queueStore().load().isEmpty());
}
