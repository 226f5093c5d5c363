// SPDX-License-Identifier: MIT
#include "shell/ShellWindows.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "permissions/PermissionsService.h"
#include "shell/HostedWindow.h"
#include "shell/SetupGate.h"
#include "shell/WindowHost.h"
#include "support/FakeShellWindowsHost.h"
#include "support/SessionServices.h"
#include "support/StoredSetup.h"
#include "support/TestUtil.h"
#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

class Windows : public ::testing::Test {
protected:
    Windows()
    {
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        test::storeSetupDone(true);
        host.completeSetup = [this] { SetupGate::markSetupDone(*this->settings); };
        windows = std::make_unique<WindowHost>(*settings);
        shell = std::make_unique<ShellWindows>(ShellWindowsParts{.settings = *settings,
                                                                 .setupGate = setupGate,
                                                                 .host = host,
                                                                 .windows = *windows,
                                                                 .permissions = test::sessionPermissions()});
    }

    ~Windows() override
    {
        shell.reset();
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HostedWindow* window(AppWindow id) const { return windows->window(id); }

    std::unique_ptr<AppSettings> settings;
    test::FakeShellWindowsHost host;
    SetupGate setupGate{[this] { shell->showSetup(); }};
    std::unique_ptr<WindowHost> windows;
    std::unique_ptr<ShellWindows> shell;
};

} // namespace

TEST_F(Windows, OpeningVisibleSettingsWithAPageNavigatesAndBuildsNothingNew)
{
    shell->showSettings(std::nullopt);
    HostedWindow* first = window(AppWindow::settings);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host.settingsPages, QList<SettingsPage>{SettingsPage::general});
    // The settings view's size, lower where the screen is (see ScreenFit).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(first->size(), QSize(960, std::min(760, area.height() - ScreenFit::kFrameAllowance.height())));
    EXPECT_EQ(host.mainWindowCloses, 1);

    QSignalSpy navigated(shell.get(), &ShellWindows::navigateSettings);
    shell->showSettings(SettingsPage::speechRecognition);
    EXPECT_EQ(window(AppWindow::settings), first);
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.first().first().value<SettingsPage>(), SettingsPage::speechRecognition);
    EXPECT_EQ(host.settingsPages.size(), 1);

    shell->showSettings(std::nullopt); // no page: nothing is posted
    EXPECT_EQ(navigated.count(), 1);

    // The view's own close closes the window on a later turn.
    host.closeSettings();
    ASSERT_TRUE(waitUntil([&] { return window(AppWindow::settings) == nullptr; }));
}

TEST_F(Windows, ClosingSettingsProjectsOrPermissionsForgetsThemAndTheNextOpenBuildsAfresh)
{
    shell->showSettings(std::nullopt);
    shell->showProjects();
    shell->showPermissions();
    EXPECT_EQ(window(AppWindow::projects)->minimumSize(), QSize(760, 520));
    EXPECT_TRUE(settings->hasSeenPermissionsOnboarding());

    QPointer<HostedWindow> settingsWindow = window(AppWindow::settings);
    settingsWindow->close();
    EXPECT_EQ(window(AppWindow::settings), nullptr);
    EXPECT_TRUE(waitUntil([&] { return settingsWindow.isNull(); }));
    window(AppWindow::projects)->close();
    window(AppWindow::permissions)->close();
    EXPECT_EQ(window(AppWindow::projects), nullptr);
    EXPECT_EQ(window(AppWindow::permissions), nullptr);

    settings->setHasSeenPermissionsOnboarding(false);
    shell->showPermissions();
    EXPECT_NE(window(AppWindow::permissions), nullptr);
    EXPECT_TRUE(settings->hasSeenPermissionsOnboarding());
}

TEST_F(Windows, TheSetupWindowCannotBeClosedBeforeSetupIsDoneButClosesFreelyWhileQuitting)
{
    test::storeSetupDone(false);
    shell->showSettings(SettingsPage::general); // the gate opens setup instead
    EXPECT_EQ(window(AppWindow::settings), nullptr);
    HostedWindow* setup = window(AppWindow::setup);
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(setup->windowFlags() & Qt::WindowCloseButtonHint);

    EXPECT_FALSE(setup->close());
    EXPECT_EQ(window(AppWindow::setup), setup);
    EXPECT_TRUE(setup->isVisible());

    windows->setQuitting(true);
    EXPECT_TRUE(setup->close());
}

TEST_F(Windows, FinishingSetupStoresItClosesTheWindowAndShowsTheMainWindow)
{
    test::storeSetupDone(false);
    shell->showSetup();
    ASSERT_NE(window(AppWindow::setup), nullptr);
    auto* finish = window(AppWindow::setup)->findChild<QPushButton*>();
    ASSERT_NE(finish, nullptr);
    finish->click();
    EXPECT_TRUE(setupGate.isSetupDone());
    EXPECT_EQ(window(AppWindow::setup), nullptr);
    EXPECT_EQ(host.permissionRefreshes, 1);
    EXPECT_EQ(host.permissionChecks, 1);
    EXPECT_EQ(host.mainWindowShows, 1);
}

TEST_F(Windows, OpeningSetupClosesTheOtherWindows)
{
    shell->showSettings(std::nullopt);
    shell->showProjects();
    shell->showSetup();
    EXPECT_EQ(window(AppWindow::settings), nullptr);
    EXPECT_EQ(window(AppWindow::projects), nullptr);
    EXPECT_NE(window(AppWindow::setup), nullptr);
}

TEST_F(Windows, TheProjectsWindowOpensAtItsViewsSizeWithinItsLimitsAroundAFreshContent)
{
    shell->showProjects();
    HostedWindow* projects = window(AppWindow::projects);
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(projects->content()->objectName(), QStringLiteral("projects-content"));
    EXPECT_EQ(projects->size(), QSize(920, 620));
    EXPECT_EQ(projects->minimumSize(), QSize(760, 520));
    EXPECT_EQ(projects->maximumSize(), QSize(1100, 820));
    // A visible window comes forward with the content it has.
    shell->showProjects();
    EXPECT_EQ(window(AppWindow::projects), projects);
    EXPECT_EQ(host.projectsViewsMade, 1);
    // Closed and asked for again: a new content, so the view state starts afresh.
    projects->close();
    shell->showProjects();
    EXPECT_EQ(host.projectsViewsMade, 2);
}
