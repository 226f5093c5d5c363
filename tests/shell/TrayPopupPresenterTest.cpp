// SPDX-License-Identifier: MIT
#include "shell/TrayPopupPresenter.h"

#include "core/AppPaths.h"
#include "shell/SetupGate.h"
#include "support/FakeTrayPopupPresenterHost.h"
#include "support/StoredSetup.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

class Popup : public ::testing::Test {
protected:
    Popup()
    {
        test::storeSetupDone(true);
        presenter = std::make_unique<TrayPopupPresenter>(setupGate, host);
    }

    void setRecording(bool value)
    {
        host.recording = value;
        if (value)
            presenter->enterRecordingPopupMode();
        else
            presenter->exitRecordingPopupMode();
    }

    int setupShown = 0;
    SetupGate setupGate{[this] { ++setupShown; }};
    test::FakeTrayPopupPresenterHost host;
    std::unique_ptr<TrayPopupPresenter> presenter;
};

// A press in another window of ours, at a point on the screen.
void pressAt(QWidget& window, const QPoint& global)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}

} // namespace

TEST_F(Popup, RecordingShowsItAboveOthersWithoutFocusAndTheEndRestoresAndClosesIt)
{
    setRecording(true);
    TrayPopup* window = presenter->popup();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(494, 300));
    EXPECT_EQ(window->behavior(), TrayPopup::Behavior::applicationDefined);
    EXPECT_EQ(window->level(), TrayPopup::Level::status);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NE(QApplication::activeWindow(), window); // shown without taking the focus
    // Hanging under the tray icon, kept on the screen's right edge.
    EXPECT_EQ(window->pos().x(), 1280 - 494);
    EXPECT_GE(window->pos().y(), 24);

    // A change while still recording (the AI fix flag) keeps the saved values.
    presenter->enterRecordingPopupMode();
    EXPECT_EQ(presenter->recordingPopupOriginalBehavior(), TrayPopup::Behavior::transient);
    EXPECT_EQ(presenter->recordingPopupOriginalLevel(), TrayPopup::Level::normal);

    setRecording(false);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->behavior(), TrayPopup::Behavior::transient);
    EXPECT_EQ(window->level(), TrayPopup::Level::normal);
    EXPECT_FALSE(presenter->isInRecordingMode());
}

TEST_F(Popup, APopupOpenBeforeTheRecordingClosesWhenItEnds)
{
    presenter->showPopup(true);
    ASSERT_TRUE(presenter->isShown());
    setRecording(true);
    setRecording(false);
    EXPECT_FALSE(presenter->isShown());

    // Other state changes outside the mode leave a shown popup alone.
    presenter->showPopup(true);
    presenter->exitRecordingPopupMode();
    EXPECT_TRUE(presenter->isShown());
}

TEST_F(Popup, ARecordingStoppedWithTheWindowsButtonLeavesTheWindowOpenForItsResult)
{
    presenter->showPopup(true);
    ASSERT_TRUE(presenter->isShown());
    host.recording = true;
    presenter->enterRecordingPopupMode();
    host.recording = false;
    presenter->exitRecordingPopupMode(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter->isShown());
    EXPECT_FALSE(presenter->isInRecordingMode());
    EXPECT_EQ(presenter->popup()->behavior(), TrayPopup::Behavior::transient) << "it closes on outside clicks again";
}

TEST_F(Popup, BeforeSetupARecordingLeavesThePopupAloneAndShowingItOpensSetup)
{
    test::storeSetupDone(false);
    setRecording(true);
    EXPECT_EQ(presenter->popup(), nullptr);
    EXPECT_FALSE(presenter->isInRecordingMode());
    presenter->showPopup(true);
    EXPECT_EQ(setupShown, 1);
}

TEST_F(Popup, ToggleClosesEvenInRecordingModeWhichEndsOnlyWithTheState)
{
    setRecording(true);
    presenter->togglePopup();
    EXPECT_FALSE(presenter->isShown());
    EXPECT_TRUE(presenter->isInRecordingMode());
    setRecording(false);
    EXPECT_FALSE(presenter->isInRecordingMode());
}

TEST_F(Popup, TransientPopupClosesWhenAnotherWindowTakesTheFocus)
{
    presenter->showPopup(true);
    TrayPopup* window = presenter->popup();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

TEST_F(Popup, AClickOnTheTrayIconClosesTheOpenPopupInsteadOfReopeningIt)
{
    presenter->showPopup(true);
    TrayPopup* window = presenter->popup();
    ASSERT_TRUE(window->isVisible());
    QWidget icon; // the tray icon is a window of ours at the anchor
    icon.setGeometry(1200, 0, 24, 24);

    // The icon's press reaches the click-outside check first, then the
    // icon's own handler toggles: together they close the window.
    pressAt(icon, QPoint(1210, 10));
    EXPECT_TRUE(window->isVisible());
    presenter->togglePopup();
    EXPECT_FALSE(window->isVisible());

    // A press anywhere else in our windows still closes it.
    presenter->showPopup(true);
    ASSERT_TRUE(window->isVisible());
    pressAt(icon, QPoint(20, 700));
    EXPECT_FALSE(window->isVisible());
}

TEST(TrayPopupPlacement, StaysOnScreenAndOpensAboveATrayAtTheBottom)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize size(494, 300);
    EXPECT_EQ(TrayPopup::placement(QRect(1250, 0, 24, 24), screen, size), QPoint(1280 - 494, 28));
    EXPECT_EQ(TrayPopup::placement(QRect(600, 776, 24, 24), screen, size), QPoint(611 + 1 - 247, 776 - 4 - 300));
    EXPECT_EQ(TrayPopup::placement(QRect(), screen, size), QPoint(1280 - 494 - 4, 4));
}
