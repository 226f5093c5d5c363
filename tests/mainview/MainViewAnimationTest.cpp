// SPDX-License-Identifier: MIT
// The main window's fades: the tour coming and going, a new tour step, the
// record segment switching to its recording look, and the click-to-copy
// text's hover look and hint. Each animation is checked by its state, curve,
// duration and end value and driven by hand (paused, then set to a time);
// with reduced motion every end state is applied at once.
#include "MainViewFixture.h"

#include "history/ui/TranscriptionTextView.h"
#include "shell/mainview/MainOnboardingOverlay.h"
#include "shell/mainview/OptionsBar.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class Animations : public ::testing::Test, public test::MainViewFixture {
protected:
    Animations()
    {
        installModel();
        motion::setReduced(false); // the fixture reduces motion for the logic tests
    }
    QAbstractButton* calloutButton(const char* name)
    {
        auto* callout = view->onboardingOverlay()->callout();
        return callout ? callout->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    }
    MainOnboardingOverlay* overlay() { return view->onboardingOverlay(); }
    void startTour()
    {
        makeView();
        view->show();
        clock.advance(450ms);
        ASSERT_EQ(view->mainOnboardingStepIndex(), 0);
    }
};

// Stops the clock of a running fade and moves it to a point of its own.
void driveTo(const AnimatedFlag& flag, int milliseconds)
{
    auto& animation = const_cast<AnimatedFlag&>(flag).animation();
    animation.pause();
    animation.setCurrentTime(milliseconds);
}

void expectFade(const AnimatedFlag& flag, int duration, QEasingCurve::Type curve, double end)
{
    EXPECT_EQ(flag.animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(flag.animation().duration(), duration);
    EXPECT_EQ(flag.animation().easingCurve().type(), curve);
    EXPECT_DOUBLE_EQ(flag.animation().endValue().toDouble(), end);
}

} // namespace

TEST_F(Animations, TheTourFadesInThenEachStepsBubbleFadesInAndClosingFadesItOutBeforeItHides)
{
    startTour();
    expectFade(overlay()->presence(), 180, QEasingCurve::OutCubic, 1.0);
    driveTo(overlay()->presence(), 90);
    EXPECT_GT(overlay()->presence().value(), 0.0);
    EXPECT_LT(overlay()->presence().value(), 1.0);
    driveTo(overlay()->presence(), 180);
    EXPECT_DOUBLE_EQ(overlay()->presence().value(), 1.0);

    calloutButton("mainOnboardingNext")->click();
    ASSERT_NE(overlay()->calloutFade(), nullptr);
    expectFade(*overlay()->calloutFade(), 160, QEasingCurve::OutCubic, 1.0);
    EXPECT_DOUBLE_EQ(overlay()->presence().value(), 1.0); // the dimming stays

    calloutButton("mainOnboardingClose")->click();
    EXPECT_FALSE(view->mainOnboardingStepIndex().has_value());
    expectFade(overlay()->presence(), 160, QEasingCurve::OutCubic, 0.0);
    // While fading out it is still drawn, but lets clicks reach the window.
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_TRUE(overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    driveTo(overlay()->presence(), 160);
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_EQ(overlay()->callout(), nullptr);
}

TEST_F(Animations, WithReducedMotionTheTourAppearsAndLeavesAtOnce)
{
    motion::setReduced(true);
    startTour();
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_DOUBLE_EQ(overlay()->presence().value(), 1.0);
    EXPECT_EQ(overlay()->presence().animation().state(), QAbstractAnimation::Stopped);
    calloutButton("mainOnboardingNext")->click();
    ASSERT_NE(overlay()->calloutFade(), nullptr);
    EXPECT_DOUBLE_EQ(overlay()->calloutFade()->value(), 1.0);
    calloutButton("mainOnboardingClose")->click();
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_EQ(overlay()->callout(), nullptr);
}

TEST_F(Animations, HidingTheWindowDuringTheTourFadeStopsItAtItsEnd)
{
    startTour();
    ASSERT_EQ(overlay()->presence().animation().state(), QAbstractAnimation::Running);
    view->hide();
    EXPECT_EQ(overlay()->presence().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(overlay()->presence().value(), 1.0);
}

TEST_F(Animations, TheRecordSegmentCrossFadesToItsRecordingLookAndBack)
{
    makeView();
    view->show();
    const AnimatedFlag& look = view->optionsBar()->recordingLook();
    EXPECT_DOUBLE_EQ(look.value(), 0.0);
    startRecording();
    expectFade(look, 200, QEasingCurve::InOutQuad, 1.0);
    driveTo(look, 100);
    EXPECT_NEAR(look.value(), 0.5, 1e-9); // half way on a symmetric curve
    PillButton* record = view->optionsBar()->recordButton();
    const QColor halfway = record->look().fill(record);
    EXPECT_NE(halfway, Palette::red());
    driveTo(look, 200);
    EXPECT_EQ(record->look().fill(record), Palette::red());

    vm->stopRecording();
    ASSERT_TRUE(test::waitUntil([&] { return !vm->state().isRecording(); }));
    expectFade(look, 200, QEasingCurve::InOutQuad, 0.0);
}

TEST_F(Animations, WithReducedMotionTheRecordSegmentSwitchesAtOnce)
{
    motion::setReduced(true);
    makeView();
    view->show();
    startRecording();
    const AnimatedFlag& look = view->optionsBar()->recordingLook();
    EXPECT_DOUBLE_EQ(look.value(), 1.0);
    EXPECT_EQ(look.animation().state(), QAbstractAnimation::Stopped);
    PillButton* record = view->optionsBar()->recordButton();
    EXPECT_EQ(record->look().fill(record), Palette::red());
}

TEST_F(Animations, TheCopyTextFadesItsHoverLookAndHintAndTheCopiedHintTakesLonger)
{
    test::MemoryClipboard memory;
    TranscriptionTextView textView(QStringLiteral("Some text"), QStringLiteral("done"), QStringLiteral("click"),
                                   MarkdownFormattingMode::plain, memory,
                                   [this](std::chrono::milliseconds d, QObject* c, std::function<void()> w) {
                                       clock.runAfter(d, c, std::move(w));
                                   });
    textView.resize(300, 80);
    textView.show();

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&textView, &enter);
    expectFade(textView.hoverFade(), 150, QEasingCurve::InOutQuad, 1.0);
    expectFade(textView.hintFade(), 150, QEasingCurve::InOutQuad, 1.0);
    EXPECT_EQ(textView.hintText(), QStringLiteral("click"));
    driveTo(textView.hoverFade(), 150);
    driveTo(textView.hintFade(), 150);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&textView, &leave);
    expectFade(textView.hintFade(), 150, QEasingCurve::InOutQuad, 0.0);
    EXPECT_EQ(textView.hintText(), QString()); // fading out counts as gone
    auto* hint = textView.findChild<QLabel*>(QStringLiteral("copyHint"));
    EXPECT_TRUE(hint->isVisible()); // still drawn while it fades
    driveTo(textView.hintFade(), 150);
    EXPECT_FALSE(hint->isVisible());

    // A copy with the pointer outside: the confirmation fades in and, 2 s
    // later, out, each over 0.18 s.
    textView.copyToPasteboard();
    expectFade(textView.hintFade(), 180, QEasingCurve::InOutQuad, 1.0);
    EXPECT_EQ(textView.hintText(), QStringLiteral("done"));
    driveTo(textView.hintFade(), 180);
    clock.advance(2s);
    expectFade(textView.hintFade(), 180, QEasingCurve::InOutQuad, 0.0);
}

TEST_F(Animations, WithReducedMotionTheCopyTextHintComesAndGoesAtOnce)
{
    motion::setReduced(true);
    test::MemoryClipboard memory;
    TranscriptionTextView textView(QStringLiteral("Some text"), QStringLiteral("done"), QStringLiteral("click"),
                                   MarkdownFormattingMode::plain, memory,
                                   [this](std::chrono::milliseconds d, QObject* c, std::function<void()> w) {
                                       clock.runAfter(d, c, std::move(w));
                                   });
    textView.show();
    auto* hint = textView.findChild<QLabel*>(QStringLiteral("copyHint"));
    textView.copyToPasteboard();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_DOUBLE_EQ(textView.hintFade().value(), 1.0);
    clock.advance(2s);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_DOUBLE_EQ(textView.hintFade().value(), 0.0);
    EXPECT_EQ(textView.hintFade().animation().state(), QAbstractAnimation::Stopped);
}
