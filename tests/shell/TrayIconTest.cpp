// SPDX-License-Identifier: MIT
#include "shell/TrayIcon.h"

#include "support/TestUtil.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {
class TrayIconOnDesktop : public ::testing::Test {
protected:
    TrayIconOnDesktop()
    {
        item.setStateSource([this] { return qrv::TrayIcon::Status{state, aiFixing, starting}; });
        item.install(QStringLiteral("Show"));
    }

    void set(const TranscriptionState& next, bool fixing = false, bool pressTaken = false)
    {
        state = next;
        aiFixing = fixing;
        starting = pressTaken;
        item.updateStatusIcon({state, aiFixing, starting});
    }

    qrv::TrayIcon item;
    TranscriptionState state;
    bool aiFixing = false;
    bool starting = false;
};
} // namespace

TEST_F(TrayIconOnDesktop, IsEmbeddedInTheTrayWithItsTooltip)
{
    ASSERT_TRUE(item.exists());
    EXPECT_FALSE(item.install(QStringLiteral("again"))); // one icon only
    EXPECT_EQ(item.systemTrayIcon()->toolTip(), QStringLiteral("Show"));
    EXPECT_TRUE(waitUntil([&] { return !item.systemTrayIcon()->geometry().isEmpty(); }));
    item.setToolTip(QStringLiteral("Показать"));
    EXPECT_EQ(item.systemTrayIcon()->toolTip(), QStringLiteral("Показать"));
}

TEST_F(TrayIconOnDesktop, FollowsTheDictationAndTheSpinnerCorrectsItselfWhenTheStateMovedOn)
{
    set(TranscriptionState::recording());
    EXPECT_EQ(item.iconKind(), qrv::TrayIcon::IconKind::recording);

    set(TranscriptionState::transcribing());
    EXPECT_EQ(item.iconKind(), qrv::TrayIcon::IconKind::spinner);
    EXPECT_TRUE(item.isSpinnerRunning());
    for (int tick = 1; tick <= 13; ++tick)
        item.advanceStatusSpinner();
    EXPECT_EQ(item.statusSpinnerFrame(), 1); // twelve frames, then round again

    // The recognition ended without an update reaching the icon: the next tick shows the result state.
    state = TranscriptionState::result(QStringLiteral("text"));
    item.advanceStatusSpinner();
    EXPECT_FALSE(item.isSpinnerRunning());
    EXPECT_EQ(item.iconKind(), qrv::TrayIcon::IconKind::idle);
}

TEST_F(TrayIconOnDesktop, APressTakenTurnsTheRingUntilTheRecordingBegins)
{
    // Over the idle icon and over a shown result alike.
    for (const TranscriptionState& before :
         {TranscriptionState::idle(), TranscriptionState::result(QStringLiteral("t"))}) {
        set(before, false, true);
        EXPECT_EQ(item.iconKind(), qrv::TrayIcon::IconKind::spinner);
        EXPECT_TRUE(item.isSpinnerRunning());
        item.advanceStatusSpinner();
        EXPECT_EQ(item.statusSpinnerFrame(), 1);

        // The recording began without an update reaching the icon: the next tick shows it.
        state = TranscriptionState::recording();
        starting = false;
        item.advanceStatusSpinner();
        EXPECT_FALSE(item.isSpinnerRunning());
        EXPECT_EQ(item.iconKind(), qrv::TrayIcon::IconKind::recording);
    }
    // A start given up: the microphone again.
    set(TranscriptionState::idle(), false, true);
    set(TranscriptionState::idle());
    EXPECT_FALSE(item.isSpinnerRunning());
    EXPECT_EQ(item.iconKind(), qrv::TrayIcon::IconKind::idle);
}

TEST_F(TrayIconOnDesktop, TheAIFixPulsesBlueOverTheSpinnerAndEndsOnlyWhenTheFixEnds)
{
    set(TranscriptionState::transcribing());
    set(TranscriptionState::transcribing(), true);
    EXPECT_FALSE(item.isSpinnerRunning());
    EXPECT_TRUE(item.isPulseRunning());
    EXPECT_EQ(item.iconKind(), qrv::TrayIcon::IconKind::aiFixPulse);
    item.advanceAIFixPulse();
    EXPECT_NEAR(item.pulseAlpha(), 0.725, 0.001);
    item.advanceAIFixPulse();
    item.advanceAIFixPulse();
    EXPECT_NEAR(item.pulseAlpha(), 1.0, 0.001);

    set(TranscriptionState::transcribing(), false);
    EXPECT_FALSE(item.isPulseRunning());
    EXPECT_TRUE(item.isSpinnerRunning());
    EXPECT_EQ(item.statusSpinnerFrame(), 0); // every update restarts from the first frame
}

TEST_F(TrayIconOnDesktop, RemovingTheIconStopsItsAnimations)
{
    set(TranscriptionState::transcribing());
    item.remove();
    EXPECT_FALSE(item.exists());
    EXPECT_FALSE(item.isSpinnerRunning());
    item.advanceStatusSpinner(); // a late tick does nothing
    EXPECT_TRUE(item.install(QStringLiteral("Show")));
}
