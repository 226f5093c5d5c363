// SPDX-License-Identifier: MIT
// The main window's fades: the tour coming and going, a new tour step, the
// record segment switching to its recording look, the click-to-copy text's
// hover look and hint, the recording indicator's "inserted" bubble and its
// waveform bars. Each animation is checked by its state, curve,
// duration and end value and driven by hand (paused, then set to a time;
// the bars, which move only at the frames they are shown, by frames at
// chosen times); with reduced motion every end state is applied at once.
#include "MainViewFixture.h"

#include "history/ui/TranscriptionTextView.h"
#include "shell/mainview/MainOnboardingOverlay.h"
#include "shell/mainview/OptionsBar.h"
#include "shell/mainview/RecordingIndicatorView.h"
#include "shell/mainview/StateArea.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"
#include "widgets/ScaleFadeEffect.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>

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
    SCOPED_TRACE("expectFade");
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

TEST_F(Animations, TheTourBubbleGrowsFromNinetySixPercentAsItFadesInAndShrinksAsTheTourFadesOut)
{
    startTour();
    const auto look = [this] { return qobject_cast<ScaleFadeEffect*>(overlay()->callout()->graphicsEffect()); };
    ASSERT_NE(look(), nullptr);
    driveTo(overlay()->presence(), 0);
    EXPECT_DOUBLE_EQ(look()->scale(), 0.96);
    EXPECT_DOUBLE_EQ(look()->opacity(), 0.0);
    driveTo(overlay()->presence(), 90);
    EXPECT_GT(look()->scale(), 0.96);
    EXPECT_LT(look()->scale(), 1.0);
    EXPECT_DOUBLE_EQ(look()->opacity(), overlay()->presence().value());
    driveTo(overlay()->presence(), 180);
    EXPECT_DOUBLE_EQ(look()->scale(), 1.0);
    EXPECT_DOUBLE_EQ(look()->opacity(), 1.0);

    // A new step's bubble grows the same way, over the step's 0.16 s.
    calloutButton("mainOnboardingNext")->click();
    ASSERT_NE(overlay()->calloutFade(), nullptr);
    ASSERT_NE(look(), nullptr);
    driveTo(*overlay()->calloutFade(), 0);
    EXPECT_DOUBLE_EQ(look()->scale(), 0.96);
    EXPECT_DOUBLE_EQ(look()->opacity(), 0.0);
    driveTo(*overlay()->calloutFade(), 80);
    EXPECT_GT(look()->scale(), 0.96);
    EXPECT_LT(look()->scale(), 1.0);
    driveTo(*overlay()->calloutFade(), 160);
    EXPECT_DOUBLE_EQ(look()->scale(), 1.0);

    // Closing shrinks it back towards 96 % while the tour fades out.
    calloutButton("mainOnboardingClose")->click();
    ScaleFadeEffect* leaving = look();
    ASSERT_NE(leaving, nullptr);
    driveTo(overlay()->presence(), 80);
    EXPECT_LT(leaving->scale(), 1.0);
    EXPECT_GT(leaving->scale(), 0.96);
    EXPECT_LT(leaving->opacity(), 1.0);
    driveTo(overlay()->presence(), 160);
    EXPECT_EQ(overlay()->callout(), nullptr);
    EXPECT_FALSE(overlay()->isVisible());
}

TEST_F(Animations, WithReducedMotionTheTourAppearsAndLeavesAtOnce)
{
    motion::setReduced(true);
    startTour();
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_DOUBLE_EQ(overlay()->presence().value(), 1.0);
    auto* look = qobject_cast<ScaleFadeEffect*>(overlay()->callout()->graphicsEffect());
    ASSERT_NE(look, nullptr);
    EXPECT_DOUBLE_EQ(look->scale(), 1.0); // drawn as it is, at its full size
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
    textView.copyToClipboard();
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
    textView.copyToClipboard();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_DOUBLE_EQ(textView.hintFade().value(), 1.0);
    clock.advance(2s);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_DOUBLE_EQ(textView.hintFade().value(), 0.0);
    EXPECT_EQ(textView.hintFade().animation().state(), QAbstractAnimation::Stopped);
}

TEST_F(Animations, TheCopyTextHintGrowsFromNinetySixPercentAsItFadesIn)
{
    test::MemoryClipboard memory;
    TranscriptionTextView textView(QStringLiteral("Some text"), QStringLiteral("done"), QStringLiteral("click"),
                                   MarkdownFormattingMode::plain, memory);
    textView.resize(300, 80);
    textView.show();
    auto* look = qobject_cast<ScaleFadeEffect*>(
        textView.findChild<QLabel*>(QStringLiteral("copyHint"))->graphicsEffect());
    ASSERT_NE(look, nullptr);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&textView, &enter);
    driveTo(textView.hintFade(), 0);
    EXPECT_DOUBLE_EQ(look->scale(), 0.96);
    EXPECT_DOUBLE_EQ(look->opacity(), 0.0);
    driveTo(textView.hintFade(), 75);
    EXPECT_GT(look->scale(), 0.96);
    EXPECT_LT(look->scale(), 1.0);
    EXPECT_NEAR(look->opacity(), 0.5, 1e-9);
    driveTo(textView.hintFade(), 150);
    EXPECT_DOUBLE_EQ(look->scale(), 1.0);
    EXPECT_DOUBLE_EQ(look->opacity(), 1.0);

    // Leaving shrinks it back while it fades.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&textView, &leave);
    driveTo(textView.hintFade(), 75);
    EXPECT_LT(look->scale(), 1.0);
    EXPECT_GT(look->scale(), 0.96);
}

namespace {

class RecordingAnimations : public Animations {
protected:
    RecordingIndicatorView* showRecording()
    {
        makeView();
        view->show();
        startRecording();
        RecordingIndicatorView* indicator = view->stateArea()->recordingIndicator();
        test::waitUntil([&] { return indicator && indicator->isVisible(); });
        return indicator;
    }
    static void insert(RecordingIndicatorView* indicator, const QString& preview)
    {
        indicator->insertionFeedbackEventChanged(InsertionFeedbackEvent{QUuid::createUuid(), preview});
    }
};

} // namespace

TEST_F(RecordingAnimations, TheInsertedBubbleSpringsUpFromSeventyTwoPercentAndShrinksAndFadesOutOverAFraction)
{
    RecordingIndicatorView* indicator = showRecording();
    ASSERT_NE(indicator, nullptr);
    insert(indicator, QStringLiteral("notes.md"));
    const AnimatedFlag& fade = indicator->feedbackFade();
    const ScaleFadeEffect& look = indicator->feedbackLook();
    EXPECT_EQ(fade.animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade.animation().duration(), motion::kSpringMilliseconds);
    EXPECT_EQ(fade.animation().easingCurve().type(), QEasingCurve::Custom);
    driveTo(fade, 0);
    EXPECT_DOUBLE_EQ(look.scale(), 0.72);
    EXPECT_DOUBLE_EQ(look.opacity(), 0.0);
    EXPECT_TRUE(indicator->feedbackView()->isVisible());

    // The spring passes its full size a little, then settles on it.
    double largest = 0;
    for (int ms = 0; ms <= motion::kSpringMilliseconds; ms += 10) {
        driveTo(fade, ms);
        largest = std::max(largest, look.scale());
    }
    EXPECT_GT(largest, 1.0);
    EXPECT_LT(largest, 1.02);
    driveTo(fade, motion::kSpringMilliseconds);
    EXPECT_DOUBLE_EQ(look.scale(), 1.0);
    EXPECT_DOUBLE_EQ(look.opacity(), 1.0);

    // After its time it shrinks and fades out over 0.16 s, then leaves.
    clock.advance(RecordingIndicatorView::kBubbleDuration);
    EXPECT_FALSE(indicator->isShowingInsertionFeedback());
    expectFade(fade, 160, QEasingCurve::InOutQuad, 0.0);
    driveTo(fade, 80);
    EXPECT_TRUE(indicator->feedbackView()->isVisible()) << "still drawn while it fades";
    EXPECT_LT(look.scale(), 1.0);
    EXPECT_GT(look.scale(), 0.72);
    EXPECT_NEAR(look.opacity(), 0.5, 1e-9);
    driveTo(fade, 160);
    EXPECT_FALSE(indicator->feedbackView()->isVisible());

    // A new insertion while it fades springs it back from what is shown.
    insert(indicator, QStringLiteral("one"));
    driveTo(indicator->feedbackFade(), motion::kSpringMilliseconds);
    clock.advance(RecordingIndicatorView::kBubbleDuration);
    driveTo(fade, 80);
    const double shown = look.scale();
    insert(indicator, QStringLiteral("two"));
    driveTo(fade, 0);
    EXPECT_DOUBLE_EQ(look.scale(), shown);
    EXPECT_TRUE(indicator->isShowingInsertionFeedback());
}

TEST_F(RecordingAnimations, TheBubbleComesAndGoesAtOnceWithReducedMotionOrWhenTheWindowHides)
{
    motion::setReduced(true);
    RecordingIndicatorView* indicator = showRecording();
    ASSERT_NE(indicator, nullptr);
    insert(indicator, QStringLiteral("x"));
    EXPECT_EQ(indicator->feedbackFade().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(indicator->feedbackLook().opacity(), 1.0);
    clock.advance(RecordingIndicatorView::kBubbleDuration);
    EXPECT_FALSE(indicator->feedbackView()->isVisible());

    motion::setReduced(false);
    insert(indicator, QStringLiteral("y"));
    ASSERT_EQ(indicator->feedbackFade().animation().state(), QAbstractAnimation::Running);
    view->hide();
    EXPECT_EQ(indicator->feedbackFade().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(indicator->feedbackLook().scale(), 1.0);
    // Hidden, the bubble's time ends without any animation.
    clock.advance(RecordingIndicatorView::kBubbleDuration);
    EXPECT_EQ(indicator->feedbackFade().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(indicator->feedbackFade().value(), 0.0);
}

TEST_F(Animations, EachWaveformBarEasesOutFromTheHeightItShowsToItsNewLevel)
{
    WaveformView shown;
    WaveformView* waveform = &shown;
    waveform->resize(300, 42);
    waveform->show();
    waveform->setLevels({0.1, 0.2, 0.3}, 0ms);
    waveform->showFrame(WaveformView::kEaseDuration);
    EXPECT_DOUBLE_EQ(waveform->shownLevel(2), 0.3);
    EXPECT_FALSE(waveform->isEasing());

    // The levels shift left: each place moves from its own height.
    waveform->setLevels({0.2, 0.3, 0.9}, 1000ms);
    EXPECT_TRUE(waveform->isEasing());
    waveform->showFrame(1000ms);
    EXPECT_DOUBLE_EQ(waveform->shownLevel(0), 0.1);
    EXPECT_DOUBLE_EQ(waveform->shownLevel(2), 0.3);
    waveform->showFrame(1060ms);
    // Ease-out: three quarters of the way at half the time.
    EXPECT_NEAR(waveform->shownLevel(2), 0.3 + 0.75 * 0.6, 1e-9);
    EXPECT_NEAR(waveform->shownLevel(0), 0.1 + 0.75 * 0.1, 1e-9);

    // New levels in mid-move start from where the bars are drawn.
    const double midway = waveform->shownLevel(2);
    waveform->setLevels({0.3, 0.9, 0.08}, 1070ms);
    waveform->showFrame(1070ms);
    EXPECT_DOUBLE_EQ(waveform->shownLevel(2), midway);
    waveform->showFrame(1070ms + WaveformView::kEaseDuration);
    EXPECT_DOUBLE_EQ(waveform->shownLevel(2), 0.08);
    EXPECT_FALSE(waveform->isEasing());
}

TEST_F(Animations, TheWaveformJumpsToItsLevelsWithReducedMotionOrWhileHidden)
{
    WaveformView waveform;
    waveform.resize(300, 42);
    waveform.show();
    motion::setReduced(true);
    waveform.setLevels({0.1, 0.5}, 0ms);
    EXPECT_FALSE(waveform.isEasing());
    EXPECT_DOUBLE_EQ(waveform.shownLevel(1), 0.5);

    motion::setReduced(false);
    waveform.setLevels({0.5, 1.0}, 100ms);
    ASSERT_TRUE(waveform.isEasing());
    waveform.hide();
    EXPECT_FALSE(waveform.isEasing());
    EXPECT_DOUBLE_EQ(waveform.shownLevel(1), 1.0);
    waveform.setLevels({1.0, 0.2}, 200ms);
    EXPECT_FALSE(waveform.isEasing());
    EXPECT_DOUBLE_EQ(waveform.shownLevel(1), 0.2);
}
