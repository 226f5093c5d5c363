// SPDX-License-Identifier: MIT
// Fades that follow a two-state flag: their curve and duration, starting from
// the value shown, the reduced-motion switch, and no running animation for a
// hidden widget. The animations are driven by hand (paused, then set to a
// time), never by waiting.
#include "widgets/Motion.h"
#include "widgets/ActionButton.h"
#include "widgets/PillButton.h"

#include <QCoreApplication>
#include <QEnterEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qrv;

namespace {

struct MotionSwitch {
    explicit MotionSwitch(bool reduced) { motion::setReduced(reduced); }
    ~MotionSwitch() { motion::setReduced(false); }
};

// Stops the clock of a running fade and moves it to a point of its own.
void driveTo(AnimatedFlag& flag, int milliseconds)
{
    flag.animation().pause();
    flag.animation().setCurrentTime(milliseconds);
}

void hover(QWidget& widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&widget, &enter);
}

void unhover(QWidget& widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

} // namespace

TEST(AnimatedFlag, FadesAlongItsCurveAndTurnsBackFromTheValueShownNow)
{
    QWidget widget;
    widget.show();
    AnimatedFlag flag(&widget, 200, QEasingCurve::InOutQuad);
    EXPECT_DOUBLE_EQ(flag.value(), 0.0);

    flag.setOn(true);
    EXPECT_EQ(flag.animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(flag.animation().duration(), 200);
    EXPECT_DOUBLE_EQ(flag.animation().endValue().toDouble(), 1.0);
    driveTo(flag, 50);
    const qreal quarter = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.25);
    EXPECT_NEAR(flag.value(), quarter, 1e-9);

    // Turned off a quarter of the way in: no jump, it goes back from there.
    flag.setOn(false);
    EXPECT_NEAR(flag.animation().startValue().toDouble(), quarter, 1e-9);
    EXPECT_DOUBLE_EQ(flag.animation().endValue().toDouble(), 0.0);
    driveTo(flag, 200);
    EXPECT_DOUBLE_EQ(flag.value(), 0.0);
}

TEST(AnimatedFlag, NewTimingForTheNextChangeLeavesTheValueShownWhereItIs)
{
    QWidget widget;
    widget.show();
    AnimatedFlag flag(&widget, 160, QEasingCurve::InOutQuad);
    flag.setOn(true);
    driveTo(flag, 80);
    const qreal shown = flag.value();
    std::vector<qreal> signalled;
    QObject::connect(&flag, &AnimatedFlag::valueChanged, [&](qreal v) { signalled.push_back(v); });

    // A change that animates differently (a spring in, a fade out) sets its
    // own timing first; the fade in progress must not jump to where the new
    // timing would put it.
    flag.setDuration(motion::kSpringMilliseconds);
    flag.setEasingCurve(motion::spring());
    EXPECT_DOUBLE_EQ(flag.value(), shown);
    EXPECT_TRUE(signalled.empty());
    flag.setOn(false);
    EXPECT_DOUBLE_EQ(flag.animation().startValue().toDouble(), shown);
}

TEST(MotionSpring, PassesItsEndByAFewPercentThenSettlesExactlyOnIt)
{
    const QEasingCurve spring = motion::spring();
    EXPECT_DOUBLE_EQ(spring.valueForProgress(0.0), 0.0);
    double largest = 0;
    double previous = 0;
    bool rising = true;
    for (int step = 1; step <= 100; ++step) {
        const double value = spring.valueForProgress(step / 100.0);
        largest = std::max(largest, value);
        if (rising && value < previous)
            rising = false; // the turn after passing the end
        previous = value;
    }
    EXPECT_GT(largest, 1.02);
    EXPECT_LT(largest, 1.06);
    EXPECT_FALSE(rising);
    EXPECT_DOUBLE_EQ(spring.valueForProgress(1.0), 1.0);
    EXPECT_NEAR(spring.valueForProgress(0.99), 1.0, 0.005);
}

TEST(AnimatedFlag, AppliesTheEndStateAtOnceWhenMotionIsReducedOrTheWidgetIsNotShown)
{
    struct Case {
        const char* name;
        bool reduced;
        bool shown;
    };
    const Case cases[] = {
        {"reduced motion on a shown widget", true, true},
        {"normal motion on a widget that is not shown", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionSwitch motionSwitch(c.reduced);
        QWidget widget;
        if (c.shown)
            widget.show();
        AnimatedFlag flag(&widget, 120, QEasingCurve::OutCubic);
        qreal signalled = -1;
        QObject::connect(&flag, &AnimatedFlag::valueChanged, [&](qreal v) { signalled = v; });
        flag.setOn(true);
        EXPECT_DOUBLE_EQ(flag.value(), 1.0);
        EXPECT_DOUBLE_EQ(signalled, 1.0);
        EXPECT_EQ(flag.animation().state(), QAbstractAnimation::Stopped);
        flag.setOn(false);
        EXPECT_DOUBLE_EQ(flag.value(), 0.0);
        EXPECT_EQ(flag.animation().state(), QAbstractAnimation::Stopped);
    }
}

TEST(AnimatedFlag, HidingTheWidgetStopsARunningFadeAtItsEndState)
{
    QWidget widget;
    widget.show();
    AnimatedFlag flag(&widget, 160, QEasingCurve::OutCubic);
    flag.setOn(true);
    ASSERT_EQ(flag.animation().state(), QAbstractAnimation::Running);
    widget.hide();
    EXPECT_EQ(flag.animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(flag.value(), 1.0);
}

TEST(HoverFades, TheRoundActionButtonAndThePillButtonEaseTheirHighlightInAndOutOverAnEighthOfASecond)
{
    QWidget host;
    auto* action = new ActionButton(QStringLiteral("trash"), Qt::red, QStringLiteral("Delete"), &host);
    auto* pill = new PillButton(&host);
    pill->move(40, 0);
    host.show();
    struct Case {
        const char* name;
        QWidget* widget;
        const AnimatedFlag* fade;
    };
    const Case cases[] = {
        {"round action button", action, &action->hoverFade()},
        {"pill button", pill, &pill->hoverFade()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fade = const_cast<AnimatedFlag&>(*c.fade);
        hover(*c.widget);
        EXPECT_TRUE(fade.isOn());
        EXPECT_EQ(fade.animation().state(), QAbstractAnimation::Running);
        EXPECT_EQ(fade.animation().duration(), 120);
        EXPECT_EQ(fade.animation().easingCurve().type(), QEasingCurve::OutCubic);
        driveTo(fade, 120);
        EXPECT_DOUBLE_EQ(fade.value(), 1.0);
        unhover(*c.widget);
        EXPECT_FALSE(fade.isOn());
        EXPECT_DOUBLE_EQ(fade.animation().endValue().toDouble(), 0.0);
        driveTo(fade, 60);
        EXPECT_GT(fade.value(), 0.0);
        EXPECT_LT(fade.value(), 1.0);
        driveTo(fade, 120);
        EXPECT_DOUBLE_EQ(fade.value(), 0.0);
    }
}

TEST(HoverFades, ADisabledButtonDoesNotLightUpWhenHovered)
{
    QWidget host;
    auto* action = new ActionButton(QStringLiteral("trash"), Qt::red, QStringLiteral("Delete"), &host);
    auto* pill = new PillButton(&host);
    host.show();
    action->setEnabled(false);
    pill->setEnabled(false);
    hover(*action);
    hover(*pill);
    EXPECT_FALSE(action->hoverFade().isOn());
    EXPECT_FALSE(pill->hoverFade().isOn());
    EXPECT_DOUBLE_EQ(pill->hoverFade().value(), 0.0);
}

TEST(AnimatedFlag, ASecondFadeAfterAFinishedOneStartsFromTheValueShownAndNotFromItsEnd)
{
    QWidget widget;
    widget.show();
    AnimatedFlag flag(&widget, 150, QEasingCurve::InOutQuad);
    flag.setOn(true);
    driveTo(flag, 150);
    flag.animation().stop(); // as a finished fade leaves it
    ASSERT_DOUBLE_EQ(flag.value(), 1.0);
    qreal firstReported = -1;
    QObject::connect(&flag, &AnimatedFlag::valueChanged, [&](qreal v) {
        if (firstReported < 0)
            firstReported = v;
    });
    flag.setOn(false);
    EXPECT_DOUBLE_EQ(flag.value(), 1.0); // still fully shown until the first step
    EXPECT_EQ(flag.animation().state(), QAbstractAnimation::Running);
    driveTo(flag, 30);
    EXPECT_GT(firstReported, 0.9);
    EXPECT_GT(flag.value(), 0.9);
}
