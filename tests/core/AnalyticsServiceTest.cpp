// SPDX-License-Identifier: MIT
// The analytics wrapper against a real collector on 127.0.0.1: the user's
// switch, the lazy configuration, and the names, keys and values as sent.
#include "core/AnalyticsService.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/HttpAnalyticsClient.h"
#include "support/HugeAnswerServer.h"
#include "support/LocalHttpServer.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

#include <mutex>

using namespace qrv;

namespace {

struct SentEvent {
    QString name;
    QMap<QString, QString> parameters;
};

// A collector that keeps what it receives.
class Collector {
public:
    Collector()
    {
        m_server.server().Post("/v1/events", [this](const httplib::Request& request, httplib::Response& response) {
            const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
            SentEvent sent{event.value("name").toString(), {}};
            const QJsonObject params = event.value("parameters").toObject();
            for (auto it = params.begin(); it != params.end(); ++it)
                sent.parameters.insert(it.key(), it.value().toString());
            std::lock_guard lock(m_mutex);
            m_events.push_back(sent);
            response.status = 204;
        });
        m_server.start();
    }

    QString endpoint() const { return m_server.baseUrl() + QStringLiteral("/v1/events"); }

    std::vector<SentEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Waits for the events so far and a marker event logged after them: as
    // the client sends in order, nothing logged before the marker is still
    // on its way.
    std::vector<SentEvent> eventsAfter(AnalyticsClient& client, size_t count)
    {
        client.setCollectionEnabled(true);
        client.logEvent(QStringLiteral("marker"), {});
        EXPECT_TRUE(test::waitUntil([&] { return events().size() >= count + 1; }));
        std::vector<SentEvent> all = events();
        EXPECT_EQ(all.size(), count + 1);
        EXPECT_EQ(all.back().name, QStringLiteral("marker"));
        all.pop_back();
        return all;
    }

private:
    test::LocalHttpServer m_server;
    std::mutex m_mutex;
    std::vector<SentEvent> m_events;
};

QString writeServiceInfo(const QString& endpoint, const QString& fileName = QStringLiteral("service-info.json"))
{
    const QString path = test::testTempDir() + u'/' + fileName;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{"endpoint", endpoint}}).toJson());
    return path;
}

class AnalyticsServiceTest : public ::testing::Test {
protected:
    AnalyticsServiceTest()
    {
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        m_settings = std::make_unique<AppSettings>(std::move(environment));
    }

    std::unique_ptr<AppSettings> m_settings;
    Collector m_collector;
};

TEST_F(AnalyticsServiceTest, WithAnalyticsOffNothingIsConfiguredOrSent)
{
    HttpAnalyticsClient client(writeServiceInfo(m_collector.endpoint()));
    AnalyticsService analytics(*m_settings, client);
    m_settings->setAnalyticsEnabled(false);
    analytics.setCollectionEnabled(false);
    analytics.log(QStringLiteral("Dictation.Completed"), {{"duration_bucket", "short"}});
    analytics.logFirstLaunchIfNeeded();
    EXPECT_FALSE(analytics.isAnalyticsConfigured());
    EXPECT_FALSE(client.isConfigured());
    client.configure();
    EXPECT_TRUE(m_collector.eventsAfter(client, 0).empty());
}

TEST_F(AnalyticsServiceTest, WithoutAServiceInfoFileEveryEventIsDroppedAndFirstLaunchIsTriedAgain)
{
    HttpAnalyticsClient client(test::testTempDir() + QStringLiteral("/appears-later.json"));
    AnalyticsService analytics(*m_settings, client);
    analytics.setCollectionEnabled(true);
    analytics.log(QStringLiteral("App.Launched"));
    analytics.logFirstLaunchIfNeeded();
    EXPECT_FALSE(analytics.isAnalyticsConfigured());
    EXPECT_FALSE(m_settings->store().contains(AnalyticsService::kFirstLaunchKey));

    // Once the file is there, the next try configures the service and sends
    // the first launch; the events of before were dropped, not kept back.
    writeServiceInfo(m_collector.endpoint(), QStringLiteral("appears-later.json"));
    analytics.logFirstLaunchIfNeeded();
    EXPECT_TRUE(analytics.isAnalyticsConfigured());
    const auto sent = m_collector.eventsAfter(client, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, QStringLiteral("app_first_launch"));
    EXPECT_EQ(m_settings->store().value(AnalyticsService::kFirstLaunchKey).toBool(), true);
}

TEST_F(AnalyticsServiceTest, TheFirstLaunchSendsBothLaunchEventsAndTheNextOnlyOne)
{
    const QString info = writeServiceInfo(m_collector.endpoint());
    {
        HttpAnalyticsClient client(info);
        AnalyticsService analytics(*m_settings, client);
        analytics.setCollectionEnabled(m_settings->analyticsEnabled());
        analytics.log(QStringLiteral("App.Launched"));
        analytics.logFirstLaunchIfNeeded();
        const auto sent = m_collector.eventsAfter(client, 2);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].name, QStringLiteral("app_launched"));
        EXPECT_EQ(sent[1].name, QStringLiteral("app_first_launch"));
        EXPECT_EQ(m_settings->store().value(AnalyticsService::kFirstLaunchKey).toBool(), true);
    }
    HttpAnalyticsClient client(info);
    AnalyticsService analytics(*m_settings, client);
    analytics.setCollectionEnabled(true);
    analytics.log(QStringLiteral("App.Launched"));
    analytics.logFirstLaunchIfNeeded();
    // Before it: the two events and the marker of the first launch.
    const auto sent = m_collector.eventsAfter(client, 4);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].name, QStringLiteral("app_launched"));
}

TEST_F(AnalyticsServiceTest, SwitchingOffStopsCollectionAndSwitchingOnSendsTheSettingsEvent)
{
    HttpAnalyticsClient client(writeServiceInfo(m_collector.endpoint()));
    AnalyticsService analytics(*m_settings, client);
    analytics.setCollectionEnabled(true);
    ASSERT_TRUE(analytics.isAnalyticsConfigured());

    // What the settings window does when the user flips the switch.
    auto flip = [&](bool on) {
        m_settings->setAnalyticsEnabled(on);
        if (analytics.isAnalyticsConfigured())
            analytics.setCollectionEnabled(on);
        if (on)
            analytics.log(QStringLiteral("Settings.AnalyticsEnabled"));
    };
    flip(false);
    EXPECT_FALSE(client.isCollectionEnabled());
    analytics.log(QStringLiteral("Dictation.Started"));
    flip(true);
    const auto sent = m_collector.eventsAfter(client, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, QStringLiteral("settings_analytics_enabled"));
}

TEST_F(AnalyticsServiceTest, NamesKeysAndValuesGoOutSanitisedAndCut)
{
    HttpAnalyticsClient client(writeServiceInfo(m_collector.endpoint()));
    AnalyticsService analytics(*m_settings, client);
    const QString emoji = QStringLiteral("👩‍💻"); // several scalars, one character
    analytics.log(QStringLiteral("Dictation.Completed"),
                  {{"Duration Bucket", "short"},
                   {"duration_bucket", "long"}, // the same key once sanitised: one of the two goes
                   {"Длительность", "x"},
                   {"value81", QString(81, 'v')},
                   {"value80", QString(80, 'w')},
                   {"emoji", QString(79, 'e') + emoji + emoji}});
    const auto sent = m_collector.eventsAfter(client, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, QStringLiteral("dictation_completed"));
    const QMap<QString, QString> expected = {
        {"duration_bucket", "short"},        {"param", "x"},
        {"value81", QString(80, 'v')},       {"value80", QString(80, 'w')},
        {"emoji", QString(79, 'e') + emoji},
    };
    EXPECT_EQ(sent[0].parameters, expected);
}

struct NameRow {
    const char* input;
    const char* eventName;
    const char* parameterKey;
};

// A refusal of 100 MB while the app's thread is busy (held here, as a loaded
// machine holds it): the connection gives the cap and a short read-ahead, the
// event is dropped, and the one logged after it goes out.
TEST(HttpAnalyticsClient, ARefusalOf100MbIsReadNoFurtherThanItsCapAndTheNextEventGoesOut)
{
    constexpr size_t kFarPastTheCap = 4 * 1024 * 1024;
    test::HugeAnswerServer server("/v1/events", 401, "application/json", test::kHugeAnswerBytes);
    HttpAnalyticsClient client(writeServiceInfo(server.baseUrl() + QStringLiteral("/v1/events")));
    client.configure();
    ASSERT_NO_FATAL_FAILURE(test::expectReadNoFurtherThanTheCap(
        server, kFarPastTheCap,
        [&] {
            client.logEvent(QStringLiteral("first"), {});
            client.logEvent(QStringLiteral("second"), {});
        },
        [&] { return server.requests() == 2; }, // the next event went out
        [&] { EXPECT_EQ(server.requests(), 1) << "events go one at a time"; }));
}

// A collector that takes the event and never answers, or answers a byte at
// a time for ever, is given up on at the client's limits (short here): the
// event is dropped and the next one goes out.
TEST(HttpAnalyticsClient, ACollectorThatNeverAnswersOrTricklesIsGivenUpOn)
{
    for (const bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "a trickle" : "no answer");
        std::atomic<int> requests{0};
        std::atomic<bool> stop{false};
        test::LocalHttpServer server;
        server.server().Post("/v1/events", [&](const httplib::Request&, httplib::Response& response) {
            if (++requests > 1)
                return;
            response.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
                while (!stop.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(trickle ? 50 : 10));
                    if (trickle && !sink.write(" ", 1))
                        return false;
                }
                sink.done();
                return true;
            });
        });
        server.start();
        HttpAnalyticsClient client(writeServiceInfo(server.baseUrl() + QStringLiteral("/v1/events")));
        client.setRequestLimits(std::chrono::milliseconds(500), std::chrono::milliseconds(1500));
        client.configure();
        client.logEvent(QStringLiteral("first"), {});
        client.logEvent(QStringLiteral("second"), {});
        const bool next = test::waitUntil([&] { return requests.load() == 2; }, std::chrono::seconds(60));
        stop = true;
        EXPECT_TRUE(next) << "the next event went out";
    }
}

TEST(AnalyticsNames, AreLowerSnakeCaseOfAtMostFortyCharacters)
{
    const std::vector<NameRow> rows = {
        {"Dictation.Completed", "dictation_completed", "dictation_completed"},
        {"App.FirstLaunch", "app_first_launch", "app_first_launch"},
        {"duration_bucket", "duration_bucket", "duration_bucket"},
        {"ABCdef", "abcdef", "abcdef"},
        {"abcDEF", "abc_def", "abc_def"},
        // The digit counts as lower case, so "2FA" splits after it.
        {"2FA.Enabled", "event_2_fa_enabled", "param_2_fa_enabled"},
        {"__a--b  c__", "a_b_c", "a_b_c"},
        {"", "event", "param"},
        {"Привет.Мир", "event", "param"},
        {"Café", "caf", "caf"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn",
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
        // 38 characters starting with a digit: the prefix makes 44, cut to 40.
        {"1bcdefghijklmnopqrstuvwxyzabcdefghijkl", "event_1bcdefghijklmnopqrstuvwxyzabcdefgh",
         "param_1bcdefghijklmnopqrstuvwxyzabcdefgh"},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(AnalyticsService::eventName(QString::fromUtf8(row.input)), QString::fromUtf8(row.eventName));
        EXPECT_EQ(AnalyticsService::parameterKey(QString::fromUtf8(row.input)), QString::fromUtf8(row.parameterKey));
    }
}

} // namespace
