// SPDX-License-Identifier: MIT
// What the feedback form does, without a screen: which fields show their
// error and for how long, the e-mail kept on one line, what counts as unsent
// input, and the result each answer of the service leads to.
#include "feedback/FeedbackFormState.h"
#include "FeedbackServiceRig.h"
#include "core/AppSettings.h"
#include "support/LocalHttpServer.h"
#include "support/RawAnswerServer.h"

#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

using namespace qrv;
using namespace qrv::test;

namespace {

const QString kMessage = QStringLiteral("The last word of the dictation is missing every time.");

class FeedbackFormStateTest : public ::testing::Test {
protected:
    struct Job {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> work;
    };

    FeedbackFormStateTest()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        environment.recordFailure = [](const auto&) {};
        m_settings = std::make_unique<AppSettings>(std::move(environment));
        m_server.server().Post("/api/feedback", [this](const httplib::Request&, httplib::Response& response) {
            response.status = m_status;
            response.set_content(m_body, "application/json");
        });
        m_server.start();
    }

    // A state on a service at the local server, or without an address.
    std::unique_ptr<FeedbackFormState> open(bool configured = true)
    {
        return open(configured ? m_server.baseUrl() : QString());
    }

    // A state on a service at `baseUrl`.
    std::unique_ptr<FeedbackFormState> open(const QString& baseUrl)
    {
        m_rig = std::make_unique<FeedbackServiceRig>(baseUrl);
        FeedbackFormStateParts parts{*m_settings,
                                     *m_rig->service,
                                     FeedbackMachine{QStringLiteral("AMD Ryzen 7 7840U"), 32, QStringLiteral("Debian")},
                                     [] { return QString(); },
                                     QDir::homePath(),
                                     QStringLiteral("ru_RU"),
                                     [this](std::chrono::milliseconds delay, QObject* context,
                                            std::function<void()> work) {
                                         m_jobs.push_back({delay, context, std::move(work)});
                                     }};
        return std::make_unique<FeedbackFormState>(std::move(parts), FeedbackInitialContext::general());
    }

    std::unique_ptr<AppSettings> m_settings;
    std::atomic<int> m_status = 200;
    std::string m_body = "{}";
    LocalHttpServer m_server;
    std::unique_ptr<FeedbackServiceRig> m_rig;
    std::vector<Job> m_jobs;
};

} // namespace

TEST_F(FeedbackFormStateTest, InvalidInputShowsItsErrorOnceEditedOrForThreeSecondsAfterARefusedSend)
{
    auto state = open();
    EXPECT_FALSE(state->showsMessageError()) << "nothing is in error before the user did anything";
    EXPECT_FALSE(state->hasUnsentInput());
    state->editMessage(QStringLiteral("too short"));
    EXPECT_TRUE(state->showsMessageError());
    EXPECT_TRUE(state->hasUnsentInput());
    state->editEmail(QStringLiteral("ann@localhost"));
    EXPECT_TRUE(state->showsEmailError());

    auto fresh = open();
    int changes = 0;
    QObject::connect(fresh.get(), &FeedbackFormState::changed, [&changes] { ++changes; });
    fresh->submit();
    fresh->submit();
    EXPECT_TRUE(fresh->showsMessageError());
    EXPECT_FALSE(fresh->showsEmailError()) << "an empty address asks for no reply and is valid";
    EXPECT_FALSE(fresh->isSubmitting());
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(m_jobs.size(), 2u);
    EXPECT_EQ(m_jobs.front().delay, FeedbackFormState::kValidationPulse);
    m_jobs.front().work();
    EXPECT_TRUE(fresh->showsMessageError()) << "the first pulse's end does not clear the second";
    m_jobs.back().work();
    EXPECT_FALSE(fresh->showsMessageError());
    EXPECT_FALSE(fresh->hasUnsentInput()) << "a refused send of nothing typed leaves nothing to lose";
}

TEST_F(FeedbackFormStateTest, TheEmailIsKeptOnOneLine)
{
    auto state = open();
    EXPECT_EQ(state->editEmail(QStringLiteral("ann@mail.example ")), QStringLiteral("ann@mail.example"));
    EXPECT_TRUE(state->draft().isEmailValid());
    EXPECT_EQ(state->editEmail(QStringLiteral("ann@\nmail.example")), QStringLiteral("ann@ mail.example"));
    EXPECT_EQ(state->draft().email, QStringLiteral("ann@ mail.example"));
    EXPECT_FALSE(state->draft().isEmailValid());
}

TEST_F(FeedbackFormStateTest, EachAnswerOfTheServiceLeadsToItsResult)
{
    struct Row {
        const char* what;
        int status;
        std::string body;
        bool isSuccess;
        const char* title;
        QString message;
    };
    const Row rows[] = {
        {"a delivered report", 200, "{}", true, "feedback.sent", QString()},
        {"a server error is queued and shown as saved for later", 503, "{}", true, "feedback.queued",
         english("feedback.queued_message")},
        {"a blank server message falls back to the generic error", 404, R"({"message":""})", false, "feedback.not_sent",
         english("feedback.error.generic")},
    };
    for (const Row& row : rows) {
        m_status = row.status;
        m_body = row.body;
        auto state = open();
        state->editMessage(kMessage);
        state->submit();
        EXPECT_TRUE(state->isSubmitting()) << row.what;
        EXPECT_TRUE(state->hasUnsentInput()) << row.what;
        EXPECT_FALSE(state->isEditable()) << row.what;
        ASSERT_TRUE(waitUntil([&] { return state->result().has_value(); })) << row.what;
        EXPECT_FALSE(state->isSubmitting()) << row.what;
        EXPECT_EQ(state->result()->isSuccess, row.isSuccess) << row.what;
        EXPECT_EQ(state->result()->title, english(row.title)) << row.what;
        if (!row.message.isNull()) {
            EXPECT_EQ(state->result()->message, row.message) << row.what;
        }
        EXPECT_FALSE(state->hasUnsentInput()) << row.what;
        state->submit();
        EXPECT_FALSE(state->isSubmitting()) << row.what << ": a form with a result sends nothing more";
    }
    EXPECT_TRUE(m_rig->storedQueue().isEmpty()) << "a refused report is not queued";
}

// A report kept after a failure that comes back until someone acts (an
// answer that is not HTTP, a proxy asking for a password) is saved, but not
// sent and not on its way by itself: it is not marked as a success.
TEST_F(FeedbackFormStateTest, AReportSavedAfterALastingFailureIsNotMarkedAsASuccess)
{
    RawAnswerServer notHttp("SSH-2.0-OpenSSH_9.2\r\n");
    auto state = open(notHttp.address());
    state->editMessage(kMessage);
    state->submit();
    ASSERT_TRUE(waitUntil([&] { return state->result().has_value(); }));
    EXPECT_FALSE(state->result()->isSuccess);
    EXPECT_EQ(state->result()->title, english("feedback.queued"));
    EXPECT_EQ(state->result()->message, english("feedback.saved_not_sent").arg(english("network.failure.not_http")));
    EXPECT_EQ(m_rig->storedQueue().size(), 1) << "the report is kept for when the failure is fixed";
}

TEST_F(FeedbackFormStateTest, WithoutAServiceAddressNothingCanBeSentOrEdited)
{
    auto state = open(false);
    EXPECT_FALSE(state->canSend());
    EXPECT_FALSE(state->isEditable());
    state->editMessage(kMessage);
    state->submit();
    EXPECT_FALSE(state->isSubmitting());
    EXPECT_FALSE(state->result().has_value());
    EXPECT_TRUE(m_rig->storedQueue().isEmpty());
}
