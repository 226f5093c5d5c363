// SPDX-License-Identifier: MIT
// The projects and developer pages of the settings window against the real
// preferences and a recording navigator.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "settings/ui/DeveloperPage.h"
#include "settings/ui/ProjectsPage.h"
#include "support/FakeAppNavigator.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using namespace qrv::test;

namespace {

class DeveloperPageTest : public ::testing::Test {
protected:
    DeveloperPageTest()
    {
        // Preferences of their own for each test.
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setDeveloperModeUnlocked(true);
        settings->setDeveloperModeEnabled(true);
    }

    std::unique_ptr<DeveloperPage> makePage()
    {
        auto page = std::make_unique<DeveloperPage>(DeveloperPage::Parts{*settings, navigator},
                                                    InterfaceLanguage::english);
        QObject::connect(page.get(), &DeveloperPage::developerLogRequested, [this] { ++logOpenings; });
        QObject::connect(page.get(), &DeveloperPage::resetRequested, [this] { ++resetRequests; });
        return page;
    }

    std::unique_ptr<AppSettings> settings;
    FakeAppNavigator navigator;
    int logOpenings = 0;
    int resetRequests = 0;
};

} // namespace

TEST_F(DeveloperPageTest, SwitchingDeveloperModeOffLocksThePageAwayAndTurningItOnOpensTheLogOnce)
{
    settings->setDeveloperShowPinnedFilesPanel(true);
    auto page = makePage();
    EXPECT_TRUE(page->developerMode()->isChecked());
    EXPECT_TRUE(page->logsButton()->isEnabled());

    page->developerMode()->click();
    EXPECT_FALSE(settings->developerModeEnabled());
    EXPECT_FALSE(settings->developerModeUnlocked());
    EXPECT_FALSE(settings->developerShowPinnedFilesPanel());
    EXPECT_FALSE(page->pinnedFilesPanel()->isChecked());
    EXPECT_FALSE(page->logsButton()->isEnabled()) << "the log button needs developer mode";
    EXPECT_EQ(logOpenings, 0);

    settings->setDeveloperModeUnlocked(true);
    page->developerMode()->click();
    EXPECT_TRUE(settings->developerModeEnabled());
    EXPECT_EQ(logOpenings, 1) << "switching developer mode on opens the log";
    EXPECT_TRUE(settings->developerModeUnlocked());
    EXPECT_FALSE(settings->developerShowPinnedFilesPanel()) << "switching on sets no other flag";
    EXPECT_TRUE(page->logsButton()->isEnabled());
}

TEST_F(DeveloperPageTest, ThePinnedPanelSwitchIsStoredEvenWhileDeveloperModeIsOff)
{
    settings->setDeveloperModeEnabled(false);
    auto page = makePage();
    page->pinnedFilesPanel()->click();
    EXPECT_TRUE(settings->developerShowPinnedFilesPanel());
    EXPECT_FALSE(settings->developerModeEnabled());
    settings->setDeveloperShowPinnedFilesPanel(false);
    EXPECT_FALSE(page->pinnedFilesPanel()->isChecked()) << "the switch follows the stored value";
}

TEST_F(DeveloperPageTest, TheButtonsReachTheLogTheWhatsNewPreviewAndOnlyTheResetsQuestion)
{
    auto page = makePage();
    page->logsButton()->click();
    EXPECT_EQ(logOpenings, 1);
    page->whatsNewButton()->click();
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("whatsNewPreview")});
    page->resetButton()->click();
    EXPECT_EQ(resetRequests, 1);
    EXPECT_TRUE(settings->developerModeEnabled()) << "the button resets nothing by itself";
}

TEST_F(DeveloperPageTest, TheProjectsButtonAsksForTheProjectsWindowEachTimeItIsPressed)
{
    ProjectsPage page(navigator, InterfaceLanguage::english);
    page.manageButton()->click();
    page.manageButton()->click();
    EXPECT_EQ(navigator.calls, QStringList({QStringLiteral("projects"), QStringLiteral("projects")}));
}
