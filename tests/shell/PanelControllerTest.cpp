// SPDX-License-Identifier: MIT
#include "shell/PanelController.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "shell/PanelWindow.h"
#include "shell/SetupGate.h"
#include "support/FakePanelControllerHost.h"
#include "support/TestUtil.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

void setSetupDone(bool done)
{
    const auto store = AppPaths::openSettings();
    store->setValue(SetupGate::kSetupCompletedVersionKey, done ? 1 : 0);
    store->sync();
}

class Panels : public ::testing::Test {
protected:
    Panels()
    {
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        setSetupDone(true);
        host.completeSetup = [this] { SetupGate::markSetupDone(*this->settings); };
        panels = std::make_unique<PanelController>(*settings, setupGate, host);
    }

    std::unique_ptr<AppSettings> settings;
    test::FakePanelControllerHost host;
    SetupGate setupGate{[this] { panels->showSetupPanel(); }};
    std::unique_ptr<PanelController> panels;
};

} // namespace

TEST_F(Panels, OpeningVisibleSettingsWithAPageNavigatesAndBuildsNothingNew)
{
    panels->showSettingsPanel(std::nullopt);
    PanelWindow* first = panels->settingsPanel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->property("initialPage").toString(), QStringLiteral("general"));
    EXPECT_EQ(first->size(), QSize(960, 760)); // the settings view's fixed size
    EXPECT_EQ(host.mainWindowCloses, 1);

    QSignalSpy navigated(panels.get(), &PanelController::navigateSettings);
    panels->showSettingsPanel(QStringLiteral("speechRecognition"));
    EXPECT_EQ(panels->settingsPanel(), first);
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.first().first().toString(), QStringLiteral("speechRecognition"));

    panels->showSettingsPanel(std::nullopt); // no page: nothing is posted
    EXPECT_EQ(navigated.count(), 1);
}

TEST_F(Panels, ClosingSettingsProjectsOrPermissionsDropsThemAndTheNextOpenBuildsAfresh)
{
    panels->showSettingsPanel(std::nullopt);
    panels->showProjectsPanel();
    panels->showPermissionsPanel();
    EXPECT_EQ(panels->projectsPanel()->minimumSize(), QSize(760, 520));
    EXPECT_TRUE(settings->hasSeenPermissionsOnboarding());

    QPointer<PanelWindow> settingsWindow = panels->settingsPanel();
    settingsWindow->close();
    EXPECT_EQ(panels->settingsPanel(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return settingsWindow.isNull(); }));
    panels->projectsPanel()->close();
    panels->permissionsPanel()->close();
    EXPECT_EQ(panels->projectsPanel(), nullptr);
    EXPECT_EQ(panels->permissionsPanel(), nullptr);

    settings->setHasSeenPermissionsOnboarding(false);
    panels->showPermissionsPanel();
    EXPECT_NE(panels->permissionsPanel(), nullptr);
    EXPECT_TRUE(settings->hasSeenPermissionsOnboarding());
}

TEST_F(Panels, TheSetupWindowCannotBeClosedBeforeSetupIsDoneButCloseFreelyWhileQuitting)
{
    setSetupDone(false);
    panels->showSettingsPanel(QStringLiteral("general")); // the gate opens setup instead
    EXPECT_EQ(panels->settingsPanel(), nullptr);
    PanelWindow* setup = panels->setupPanel();
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(setup->windowFlags() & Qt::WindowCloseButtonHint);

    EXPECT_FALSE(setup->close());
    EXPECT_EQ(panels->setupPanel(), setup);
    EXPECT_TRUE(setup->isVisible());

    host.quitting = true;
    EXPECT_TRUE(setup->close());
}

TEST_F(Panels, FinishingSetupStoresItDropsTheWindowAndShowsTheMainWindow)
{
    setSetupDone(false);
    panels->showSetupPanel();
    ASSERT_NE(panels->setupPanel(), nullptr);
    auto* finish = panels->setupPanel()->findChild<QPushButton*>();
    ASSERT_NE(finish, nullptr);
    finish->click();
    EXPECT_TRUE(setupGate.isSetupDone());
    EXPECT_EQ(panels->setupPanel(), nullptr);
    EXPECT_EQ(host.permissionRefreshes, 1);
    EXPECT_EQ(host.permissionChecks, 1);
    EXPECT_EQ(host.mainWindowShows, 1);
}

TEST_F(Panels, OpeningSetupDropsTheOtherWindows)
{
    panels->showSettingsPanel(std::nullopt);
    panels->showProjectsPanel();
    panels->showSetupPanel();
    EXPECT_EQ(panels->settingsPanel(), nullptr);
    EXPECT_EQ(panels->projectsPanel(), nullptr);
    EXPECT_NE(panels->setupPanel(), nullptr);
}

TEST_F(Panels, TheProjectsWindowOpensAtItsViewsSizeWithinItsLimitsAroundAFreshContent)
{
    panels->showProjectsPanel(); // no content factory: a placeholder
    ASSERT_NE(panels->projectsPanel(), nullptr);
    panels->dropProjectsPanel();

    int built = 0;
    panels->setProjectsContentFactory([&built] {
        ++built;
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("projects-content"));
        return content;
    });
    panels->showProjectsPanel();
    PanelWindow* window = panels->projectsPanel();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->content()->objectName(), QStringLiteral("projects-content"));
    EXPECT_EQ(window->size(), QSize(920, 620));
    EXPECT_EQ(window->minimumSize(), QSize(760, 520));
    EXPECT_EQ(window->maximumSize(), QSize(1100, 820));
    // A visible window comes forward with the content it has.
    panels->showProjectsPanel();
    EXPECT_EQ(panels->projectsPanel(), window);
    EXPECT_EQ(built, 1);
    // Closed and asked for again: a new content, so the view state starts afresh.
    window->close();
    panels->showProjectsPanel();
    EXPECT_EQ(built, 2);
}
