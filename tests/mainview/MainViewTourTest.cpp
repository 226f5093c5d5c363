// SPDX-License-Identifier: MIT
// The main window's spotlight tour: when it starts, how it moves, what it
// stores, and that the hotkeys are suppressed exactly while it is shown.
#include "MainViewFixture.h"

#include "shell/mainview/MainOnboardingOverlay.h"
#include "shell/mainview/OptionsBar.h"
#include "widgets/PillButton.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class Tour : public ::testing::Test, public test::MainViewFixture {
protected:
    Tour() { installModel(); }
    QPushButton* calloutButton(const char* name)
    {
        auto* callout = view->onboardingOverlay()->callout();
        return callout ? callout->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }
    QString counter()
    {
        auto* callout = view->onboardingOverlay()->callout();
        auto* label = callout ? callout->findChild<QLabel*>(QStringLiteral("mainOnboardingCounter")) : nullptr;
        return label ? label->text() : QString();
    }
};

} // namespace

TEST_F(Tour, StartsHalfASecondAfterTheFirstShowingAndSuppressesHotkeysUntilItEnds)
{
    makeView();
    view->show();
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
    clock.advance(449ms);
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
    clock.advance(1ms);
    ASSERT_EQ(view->mainOnboardingStepIndex(), 0);
    EXPECT_TRUE(settings->isMainOnboardingActive());
    EXPECT_TRUE(view->onboardingOverlay()->isVisible());
    EXPECT_EQ(counter(), QStringLiteral("1/10"));
    EXPECT_EQ(calloutButton("mainOnboardingBack"), nullptr);
    // The first step's hole is around the record button.
    const auto hole = view->onboardingOverlay()->highlightRect();
    ASSERT_TRUE(hole.has_value());
    EXPECT_EQ(*hole, *view->anchorRect(MainOnboardingTarget::record));

    for (int step = 1; step < 10; ++step)
        calloutButton("mainOnboardingNext")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter(), QStringLiteral("10/10"));
    EXPECT_FALSE(view->onboardingOverlay()->highlightRect().has_value()); // the closing step dims everything
    EXPECT_EQ(calloutButton("mainOnboardingNext")->text(), text("done"));
    calloutButton("mainOnboardingBack")->click();
    EXPECT_EQ(counter(), QStringLiteral("9/10"));
    calloutButton("mainOnboardingNext")->click();
    calloutButton("mainOnboardingNext")->click();
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
    EXPECT_FALSE(settings->isMainOnboardingActive());
    EXPECT_TRUE(stored(QStringLiteral("hasSeenMainOnboarding")).toBool());

    // Seen: later showings do not start it.
    view->hide();
    view->show();
    clock.advance(1s);
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
}

TEST_F(Tour, ClosingAtAnyStepStoresThatItWasSeen)
{
    makeView();
    view->show();
    clock.advance(450ms);
    calloutButton("mainOnboardingNext")->click();
    auto* close = view->onboardingOverlay()->callout()->findChild<QAbstractButton*>(
        QStringLiteral("mainOnboardingClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
    EXPECT_FALSE(settings->isMainOnboardingActive());
    EXPECT_TRUE(stored(QStringLiteral("hasSeenMainOnboarding")).toBool());
}

TEST_F(Tour, WaitsForThePermissionsWindowAndStartsAfterItCloses)
{
    capabilities = {false, true};
    permissions->refresh();
    makeView();
    view->show();
    EXPECT_TRUE(view->showPermissionsOnboarding());
    clock.advance(1s);
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
    // Closed with its close button: the seen flag stays unset.
    closeWindow(AppWindow::permissionsSheet);
    EXPECT_FALSE(stored(QStringLiteral("hasSeenPermissionsOnboarding")).toBool());
    clock.advance(450ms);
    EXPECT_EQ(view->mainOnboardingStepIndex(), 0);
}

TEST_F(Tour, FinishingThePermissionsWindowIsRemembered)
{
    capabilities = {false, true};
    permissions->refresh();
    makeView();
    view->show();
    view->finishPermissionsOnboarding();
    EXPECT_TRUE(stored(QStringLiteral("hasSeenPermissionsOnboarding")).toBool());
    EXPECT_FALSE(openWindows.contains(AppWindow::permissionsSheet));
    view->hide();
    view->show();
    EXPECT_FALSE(view->showPermissionsOnboarding()); // not offered again
}

TEST_F(Tour, AHelpWindowHidesTheTourWhichComesBackAtTheSameStep)
{
    makeView();
    view->show();
    clock.advance(450ms);
    calloutButton("mainOnboardingNext")->click();
    calloutButton("mainOnboardingNext")->click();
    view->onShowHelp();
    EXPECT_TRUE(view->showHelp());
    EXPECT_FALSE(view->currentMainOnboardingStep().has_value());
    EXPECT_FALSE(view->onboardingOverlay()->isVisible());
    closeWindow(AppWindow::help);
    ASSERT_TRUE(view->currentMainOnboardingStep().has_value());
    EXPECT_EQ(counter(), QStringLiteral("3/10"));
    view->closeHelpWindow(); // already closed: only the flag
    EXPECT_FALSE(view->showHelp());
}

TEST_F(Tour, ReopeningThePopupDuringTheTourSuppressesHotkeysFromTheFirstMoment)
{
    makeView();
    view->show();
    clock.advance(450ms);
    calloutButton("mainOnboardingNext")->click();
    view->hide();
    EXPECT_FALSE(settings->isMainOnboardingActive());
    EXPECT_EQ(view->mainOnboardingStepIndex(), 1);
    view->show();
    // Shown again at the same step, and the hotkeys are off at once, not
    // only after the next step change.
    EXPECT_EQ(counter(), QStringLiteral("2/10"));
    EXPECT_TRUE(settings->isMainOnboardingActive());
}

TEST_F(Tour, StepsAsideWhileARecordingRunsSoTheHotkeysCanEndItAndComesBackAfterwards)
{
    // A first dictation started by the hotkey shows the window for the
    // recording: the tour does not start over it.
    makeView();
    view->show();
    startRecording();
    ASSERT_TRUE(vm->state().isRecording());
    clock.advance(1s);
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
    EXPECT_FALSE(settings->isMainOnboardingActive());
    EXPECT_FALSE(view->onboardingOverlay()->isVisible());
    vm->cancelRecording();
    clock.advance(450ms);
    ASSERT_EQ(view->mainOnboardingStepIndex(), 0);
    EXPECT_TRUE(settings->isMainOnboardingActive());

    // A tour left at a step, and the window opened again for a recording:
    // hidden and the hotkeys on until the recording ends, then at its step.
    calloutButton("mainOnboardingNext")->click();
    view->hide();
    startRecording();
    view->show();
    EXPECT_FALSE(settings->isMainOnboardingActive());
    EXPECT_FALSE(view->currentMainOnboardingStep().has_value());
    EXPECT_FALSE(view->onboardingOverlay()->isVisible());
    vm->cancelRecording();
    EXPECT_TRUE(settings->isMainOnboardingActive());
    ASSERT_TRUE(view->currentMainOnboardingStep().has_value());
    EXPECT_EQ(counter(), QStringLiteral("2/10"));
}

TEST_F(Tour, AWindowClosedBeforeTheTourWouldStartGetsNoneAndTheHotkeysStayOn)
{
    makeView();
    view->show();
    clock.advance(200ms);
    view->hide(); // a recording's window closes like this when it ends
    clock.advance(1s);
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
    EXPECT_FALSE(settings->isMainOnboardingActive());
    // The next showing starts it.
    view->show();
    clock.advance(450ms);
    EXPECT_EQ(view->mainOnboardingStepIndex(), 0);
}

TEST_F(Tour, TheRepeatNotificationRestartsAtTheFirstStepAndClosesOtherWindows)
{
    makeView();
    view->show();
    clock.advance(450ms);
    view->onboardingOverlay()->callout()->findChild<QAbstractButton*>(QStringLiteral("mainOnboardingClose"))->click();
    view->openHelpWindow();
    view->onRepeatMainOnboarding();
    EXPECT_FALSE(stored(QStringLiteral("hasSeenMainOnboarding")).toBool());
    EXPECT_FALSE(view->showHelp());
    EXPECT_EQ(view->mainOnboardingStepIndex(), 0);
    EXPECT_TRUE(settings->isMainOnboardingActive());
}

TEST_F(Tour, TheOverlaySwallowsClicksMeantForTheWindowsControls)
{
    makeView();
    view->show();
    clock.advance(450ms);
    ASSERT_TRUE(view->onboardingOverlay()->isVisible());
    QWidget* record = view->optionsBar()->recordButton();
    const QPoint centre = record->mapTo(view.get(), record->rect().center());
    EXPECT_EQ(view->childAt(centre), view->onboardingOverlay());
}
