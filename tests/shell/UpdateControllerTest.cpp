// SPDX-License-Identifier: MIT
#include "shell/UpdateController.h"

#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "shell/UpdateDialogs.h"
#include "shell/UpdateState.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

class UpdateChecks : public ::testing::Test {
protected:
    UpdateChecks()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setDeveloperModeEnabled(true);

        server.server().Get("/feed.json", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            std::string body;
            {
                std::lock_guard lock(feedMutex);
                body = feed;
            }
            if (body.empty())
                response.status = 500;
            else
                response.set_content(body, "application/json");
        });
        server.start();
        qputenv("QRV_UPDATE_FEED_URL", (server.baseUrl() + QStringLiteral("/feed.json")).toUtf8());
        controller = std::make_unique<UpdateController>(*settings, state, log, clock);
        AppUpdater::UserDriver driver;
        driver.showUpdateFound = [this](const UpdateItem& item) {
            offered = item.displayVersionString;
            return acceptUpdate;
        };
        driver.showNoUpdate = [this] { ++upToDateShown; };
        driver.showError = [this](const UpdateError& error) {
            ++errorsShown;
            lastError = error;
        };
        driver.showNotConfigured = [this] { ++notConfiguredShown; };
        driver.openDownloadPage = [this](const QUrl& url) { opened = url; };
        controller->setUserDriver(driver);
    }

    ~UpdateChecks() override { qunsetenv("QRV_UPDATE_FEED_URL"); }

    void serve(const std::string& body)
    {
        std::lock_guard lock(feedMutex);
        feed = body;
    }

    QStringList titles() const
    {
        QStringList result;
        for (const auto& entry : log.entries())
            result << entry.message.section(QLatin1Char('\n'), 0, 0);
        return result;
    }

    QString lastMessage(const QString& title) const
    {
        for (auto it = log.entries().crbegin(); it != log.entries().crend(); ++it)
            if (it->message.startsWith(title))
                return it->message;
        return {};
    }

    std::unique_ptr<AppSettings> settings;
    UpdateState state;
    DeveloperLogStore log;
    test::ManualClock clock;
    test::LocalHttpServer server;
    std::mutex feedMutex;
    std::string feed;
    std::atomic<int> requests{0};
    std::unique_ptr<UpdateController> controller;
    bool acceptUpdate = true;
    QString offered;
    int upToDateShown = 0;
    int errorsShown = 0;
    int notConfiguredShown = 0;
    std::optional<UpdateError> lastError;
    QUrl opened;
};

} // namespace

TEST_F(UpdateChecks, AFoundUpdateSetsTheBadgeAndALaterCheckWithoutOneClearsIt)
{
    serve(R"({"version": "2.1.0", "displayVersion": "2.1", "downloadURL": "https://example.invalid/download"})");
    controller->performScheduledUpdateCheck(QStringLiteral("launch"));
    ASSERT_TRUE(waitUntil([&] { return state.isUpdateAvailable(); }));
    EXPECT_EQ(state.availableVersion(), QStringLiteral("2.1"));

    serve(R"({"version": "0.1.0"})");
    controller->performScheduledUpdateCheck(QStringLiteral("hourly timer"));
    ASSERT_TRUE(waitUntil([&] { return !state.isUpdateAvailable(); }));
    EXPECT_FALSE(state.availableVersion().has_value());
    EXPECT_EQ(upToDateShown, 0); // quiet checks show nothing

    // A feed that cannot be read counts as no update, and is logged with its error.
    state.recordUpdateFound(QStringLiteral("9"));
    serve("");
    controller->performScheduledUpdateCheck(QStringLiteral("hourly timer"));
    ASSERT_TRUE(waitUntil([&] { return !state.isUpdateAvailable(); }));
    EXPECT_TRUE(lastMessage(QStringLiteral("Updater found no update"))
                    .contains(QStringLiteral("Error domain: QRVUpdateErrorDomain")));
}

TEST_F(UpdateChecks, AManualCheckOffersTheUpdateAndUpdateNowOpensTheDownloadPage)
{
    serve(R"({"version": "0.2.0", "downloadURL": "https://example.invalid/download"})");
    controller->checkForUpdatesManually();
    ASSERT_TRUE(waitUntil([&] { return opened.isValid(); }));
    EXPECT_EQ(offered, QStringLiteral("0.2.0"));
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://example.invalid/download")));

    serve(R"({"version": "0.1.0"})");
    controller->checkForUpdatesManually();
    ASSERT_TRUE(waitUntil([&] { return upToDateShown == 1; }));
    EXPECT_TRUE(titles().contains(QStringLiteral("Manual update check requested")));
}

TEST_F(UpdateChecks, TheLaunchCheckComesAfterTwoSecondsAndThenEveryHourUntilTermination)
{
    serve(R"({"version": "0.1.0"})");
    controller->scheduleUpdateChecks();
    clock.advance(1999ms);
    EXPECT_EQ(requests.load(), 0);
    clock.advance(1ms);
    ASSERT_TRUE(
        waitUntil([&] { return requests.load() == 1 && !controller->updaterController().sessionInProgress(); }));
    EXPECT_TRUE(lastMessage(QStringLiteral("Scheduled update check requested"))
                    .contains(QStringLiteral("Reason: launch\nInterval seconds: 3600.0")));

    clock.advance(3597s); // an hour after scheduling, less a second
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.load(), 1);
    clock.advance(1s);
    ASSERT_TRUE(
        waitUntil([&] { return requests.load() == 2 && !controller->updaterController().sessionInProgress(); }));
    EXPECT_TRUE(lastMessage(QStringLiteral("Scheduled update check requested"))
                    .contains(QStringLiteral("Reason: hourly timer")));

    controller->invalidateHourlyTimer();
    clock.advance(7200s);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.load(), 2);
}

TEST_F(UpdateChecks, ACheckWhileASessionRunsIsSkippedWithItsReason)
{
    serve(R"({"version": "0.1.0"})");
    controller->performScheduledUpdateCheck(QStringLiteral("launch"));
    ASSERT_TRUE(controller->updaterController().sessionInProgress());
    controller->performScheduledUpdateCheck(QStringLiteral("launch"));
    const QString skipped = lastMessage(QStringLiteral("Scheduled update check skipped"));
    EXPECT_TRUE(skipped.contains(QStringLiteral("Reason: launch\nSkip reason: an update session")));
    ASSERT_TRUE(waitUntil([&] { return !controller->updaterController().sessionInProgress(); }));
    EXPECT_EQ(requests.load(), 1);
}

TEST_F(UpdateChecks, DiagnosticsHaveFifteenLinesAndNoneForAMissingFeed)
{
    qunsetenv("QRV_UPDATE_FEED_URL");
    UpdateController withoutFeed(*settings, state, log, clock);
    const QStringList lines = withoutFeed.updateDiagnosticsLines();
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[4], QStringLiteral("QRVUpdateFeedURL: <none>"));
    EXPECT_TRUE(lines[7].endsWith(QStringLiteral(" present: false")));
    withoutFeed.updaterController();
    EXPECT_EQ(withoutFeed.updateDiagnosticsLines().size(), 15);
    EXPECT_FALSE(withoutFeed.updaterController().canCheckForUpdates());
    withoutFeed.performScheduledUpdateCheck(QStringLiteral("launch"));
    EXPECT_TRUE(lastMessage(QStringLiteral("Scheduled update check skipped"))
                    .contains(QStringLiteral("Skip reason: updater cannot check for updates")));
}

TEST_F(UpdateChecks, CallbackLinesUseTheirFixedForms)
{
    controller->willScheduleUpdateCheckAfterDelay(86400);
    const QString scheduled = lastMessage(QStringLiteral("Updater scheduled its next update check"));
    EXPECT_TRUE(scheduled.contains(QStringLiteral("Delay seconds: 86400.0\nDelay hours: 24.0")));

    controller->didFinishUpdateCycle(UpdateCheckKind::background, std::nullopt);
    const QString finished = lastMessage(QStringLiteral("Updater finished the update cycle"));
    EXPECT_TRUE(finished.contains(QStringLiteral("Update check: background\nUpdate check rawValue: 1\nError: <none>")));
    EXPECT_EQ(UpdateController::checkKindName(7), QStringLiteral("unknown(7)"));
    EXPECT_EQ(UpdateController::doubleText(0.5), QStringLiteral("0.5"));
}

TEST_F(UpdateChecks, OutsideDeveloperModeNothingIsLoggedAndNoPanelOpensAtLaunch)
{
    settings->setDeveloperModeEnabled(false);
    bool panelOpened = false;
    controller->setShowDeveloperLogPanel([&] { panelOpened = true; });
    controller->logUpdateDiagnosticsOnLaunch();
    serve(R"({"version": "3.0"})");
    controller->performScheduledUpdateCheck(QStringLiteral("launch"));
    ASSERT_TRUE(waitUntil([&] { return state.isUpdateAvailable(); }));
    EXPECT_FALSE(panelOpened);
    EXPECT_TRUE(log.entries().isEmpty());
}

namespace {
struct VersionRow {
    const char* a;
    const char* b;
    int order;
};
class VersionOrder : public ::testing::TestWithParam<VersionRow> {};
} // namespace

TEST_P(VersionOrder, ComparesPartByPartAsNumbers)
{
    const auto row = GetParam();
    EXPECT_EQ(AppUpdater::compareVersions(QString::fromLatin1(row.a), QString::fromLatin1(row.b)), row.order)
        << row.a << " vs " << row.b;
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder,
                         ::testing::Values(VersionRow{"1.10", "1.9", 1}, VersionRow{"1.0", "1", 0},
                                           VersionRow{"0.1.0", "0.2", -1}, VersionRow{"2", "10", -1},
                                           VersionRow{" 1.2.3 ", "1.2.3", 0}));

TEST(UpdateFeed, AFeedWithoutAVersionIsRefused)
{
    QString problem;
    EXPECT_FALSE(AppUpdater::parseFeed(R"({"title": "x"})", &problem).has_value());
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_FALSE(AppUpdater::parseFeed("not json", &problem).has_value());
    const auto item = AppUpdater::parseFeed(R"({"version": "1.2", "critical": true})");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->displayVersionString, QStringLiteral("1.2"));
    EXPECT_TRUE(item->isCriticalUpdate);
}

TEST_F(UpdateChecks, AManualCheckWithoutAFeedSaysChecksAreNotConfiguredRatherThanFailing)
{
    qunsetenv("QRV_UPDATE_FEED_URL");
    UpdateController withoutFeed(*settings, state, log, clock);
    AppUpdater::UserDriver driver;
    driver.showError = [this](const UpdateError&) { ++errorsShown; };
    driver.showNotConfigured = [this] { ++notConfiguredShown; };
    withoutFeed.setUserDriver(driver);
    withoutFeed.checkForUpdatesManually();
    EXPECT_EQ(notConfiguredShown, 1);
    EXPECT_EQ(errorsShown, 0);
}

TEST_F(UpdateChecks, AFailedManualCheckNamesItsCauseThroughTheStringTables)
{
    serve("{not json");
    controller->checkForUpdatesManually();
    ASSERT_TRUE(waitUntil([&] { return errorsShown == 1; }));
    ASSERT_TRUE(lastError.has_value());
    EXPECT_EQ(lastError->localizationKey, QStringLiteral("shell.update.feed_unusable"));
    EXPECT_TRUE(lastError->detail.isEmpty()) << "the parser's English words go to the log only";

    serve("");
    controller->checkForUpdatesManually();
    ASSERT_TRUE(waitUntil([&] { return errorsShown == 2; }));
    // The server's refusal is told by its status in the interface language.
    EXPECT_EQ(lastError->localizationKey, QStringLiteral("shell.update.feed_failed"));
    EXPECT_EQ(lastError->detailKey, QStringLiteral("shell.update.server_answered"));
    EXPECT_EQ(lastError->detail, QStringLiteral("500"));
}

namespace {

// The window manager shows the title with the app's name after it, in a
// bold face, beside its buttons: the window is wide enough for all of it.
void expectRoomForTheTitleBar(QMessageBox* box)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvellantis"));
    QString title = box->windowTitle();
    if (!title.endsWith(QGuiApplication::applicationDisplayName()))
        title += QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 100) << title.toStdString();
    EXPECT_LE(box->width(), 1024) << "fits a 1024x768 screen";
}

// The visible update dialogs.
QList<QMessageBox*> shownDialogs()
{
    QList<QMessageBox*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            shown << box;
    }
    return shown;
}

} // namespace

// A click shows at once, in front of the window it came from, that the check
// is under way, and the outcome takes its place. Clicks in quick succession
// against a feed that fails make one request and one dialog, raised and
// active, however they fall around the failure.
TEST_F(UpdateChecks, QuickClicksMakeOneCheckAndOneDialogInFront)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvellantis"));
    serve(""); // the feed fails: 500
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        SCOPED_TRACE(rawValue(language).toStdString());
        settings->setInterfaceLanguage(language);
        // The app's own dialogs, as the shell has them.
        UpdateController clicked(*settings, state, log, clock);
        QWidget settingsWindow;
        settingsWindow.resize(690, 500);
        settingsWindow.show();
        settingsWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settingsWindow, test::kWindowWaitMs));
        requests = 0;

        clicked.checkForUpdatesManually();
        QList<QMessageBox*> shown = shownDialogs();
        ASSERT_EQ(shown.size(), 1) << "the check is shown under way at once";
        QMessageBox* box = shown.first();
        EXPECT_EQ(box->text(), localizedString(QStringLiteral("shell.update.checking"), language));
        ASSERT_NE(box->button(QMessageBox::Close), nullptr);
        EXPECT_EQ(box->button(QMessageBox::Close)->text(), localizedString(QStringLiteral("close"), language));
        ASSERT_NO_FATAL_FAILURE(expectRoomForTheTitleBar(box));
        EXPECT_TRUE(box->grab().save(test::artifactsDir(QStringLiteral("shell"))
                                     + QStringLiteral("/update-checking-%1.png").arg(rawValue(language))));
        clicked.checkForUpdatesManually(); // a second click before the answer

        const QString failed = localizedString(QStringLiteral("shell.update.failed"), language);
        ASSERT_TRUE(waitUntil([&] { return box->text() == failed; }));
        settingsWindow.activateWindow(); // the user goes back to the settings
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settingsWindow, test::kWindowWaitMs));
        clicked.checkForUpdatesManually(); // and clicks again after the answer
        ASSERT_TRUE(QTest::qWaitForWindowActive(box, test::kWindowWaitMs)) << "the dialog comes to the front";

        EXPECT_EQ(requests.load(), 1);
        EXPECT_EQ(shownDialogs(), QList<QMessageBox*>{box});
        EXPECT_EQ(box->informativeText(),
                  localizedString(QStringLiteral("shell.update.feed_failed"), language)
                      .arg(localizedString(QStringLiteral("shell.update.server_answered"), language).arg(500)));
        box->close();
        QCoreApplication::processEvents();

        // Once closed, a click checks again.
        clicked.checkForUpdatesManually();
        ASSERT_TRUE(waitUntil([&] {
            return requests.load() == 2 && !shownDialogs().isEmpty() && shownDialogs().first()->text() == failed;
        }));
        shownDialogs().first()->close();
        QCoreApplication::processEvents();
    }
}

// The update dialog shows a failure in the interface language, and is wide
// enough for its title whatever its message's length.
TEST_F(UpdateChecks, TheFailureDialogSpeaksTheInterfaceLanguageUnderAWholeTitle)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        settings->setInterfaceLanguage(language);
        const AppUpdater::UserDriver driver = UpdateDialogs::userDriver(*settings);
        UpdateError error{AppUpdater::kErrorDomain,
                          AppUpdater::kFeedErrorCode,
                          QStringLiteral("English for the log"),
                          {},
                          QStringLiteral("shell.update.feed_failed"),
                          {},
                          QStringLiteral("network.failure.certificate")};
        driver.showError(error);
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible())
                box = candidate;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->informativeText(),
                  localizedString(QStringLiteral("shell.update.feed_failed"), language)
                      .arg(localizedString(QStringLiteral("network.failure.certificate"), language)));
        EXPECT_FALSE(box->informativeText().contains(QStringLiteral("English")));
        ASSERT_NO_FATAL_FAILURE(expectRoomForTheTitleBar(box));
        QCoreApplication::processEvents();
        EXPECT_TRUE(box->grab().save(test::artifactsDir(QStringLiteral("shell"))
                                     + QStringLiteral("/update-check-failed-%1.png").arg(rawValue(language))));
        box->close();
        QCoreApplication::processEvents();
    }
}
