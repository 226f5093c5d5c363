// SPDX-License-Identifier: MIT
// A list row's hover and selection looks: the pointer's moves over a row on
// screen ease, a row that appears under the pointer is hovered from its
// first frame, the fill blends the two looks, and a row whose looks do not
// animate changes at once. Animations are driven by hand, never by waiting.
#include "widgets/RowHighlight.h"
#include "widgets/Motion.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

void enter(QWidget& widget)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

void driveFlagTo(AnimatedFlag& flag, int milliseconds)
{
    flag.animation().pause();
    flag.animation().setCurrentTime(milliseconds);
}

} // namespace

TEST(RowHighlight, ARowAppearingUnderThePointerIsHoveredAtOnceAndLaterMovesEase)
{
    QWidget row;
    row.resize(200, 24);
    RowHighlight highlight(&row, RowHighlight::Changes::Eased, 140, QEasingCurve::InOutQuad);
    row.show();
    // Shown under the pointer: told of it before its first paint.
    enter(row);
    EXPECT_TRUE(highlight.isHovered());
    EXPECT_EQ(highlight.hover().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(highlight.fillOpacity(0.16, 0.10), 0.10);

    // Painted, then left and entered again: each change eases from the
    // value shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QCoreApplication::processEvents();
    leave(row);
    const QVariantAnimation& fade = highlight.hover().animation();
    EXPECT_EQ(fade.state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade.duration(), 140);
    EXPECT_EQ(fade.easingCurve().type(), QEasingCurve::InOutQuad);
    driveFlagTo(highlight.hover(), 70);
    const qreal shown = highlight.hover().value();
    EXPECT_NEAR(shown, 1.0 - QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.5), 1e-9);
    enter(row);
    EXPECT_NEAR(highlight.hover().animation().startValue().toDouble(), shown, 1e-9);
    driveFlagTo(highlight.hover(), 140);
    EXPECT_DOUBLE_EQ(highlight.fillOpacity(0.16, 0.10), 0.10);
}

TEST(RowHighlight, TheFillBlendsSelectionOverHover)
{
    struct Case {
        const char* name;
        bool hovered;
        bool selected;
        double fill;
        double emphasis;
    };
    const Case cases[] = {
        {"neither", false, false, 0.0, 0.0},
        {"hovered only", true, false, 0.10, 1.0},
        {"selected only", false, true, 0.18, 1.0},
        {"selected and hovered: the selection's fill", true, true, 0.18, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        RowHighlight highlight(&row, RowHighlight::Changes::Immediate, 140, QEasingCurve::InOutQuad);
        row.show();
        if (c.hovered)
            enter(row);
        highlight.setSelected(c.selected);
        EXPECT_EQ(highlight.hover().animation().state(), QAbstractAnimation::Stopped)
            << "a row whose looks do not animate changes at once";
        EXPECT_EQ(highlight.selection().animation().state(), QAbstractAnimation::Stopped);
        EXPECT_DOUBLE_EQ(highlight.fillOpacity(0.18, 0.10), c.fill);
        EXPECT_DOUBLE_EQ(highlight.emphasis(), c.emphasis);
    }

    // Half way from hovered to selected: half of each.
    QWidget row;
    RowHighlight highlight(&row, RowHighlight::Changes::Eased, 100, QEasingCurve::Linear);
    row.show();
    enter(row);
    highlight.setSelected(true);
    driveFlagTo(highlight.selection(), 50);
    EXPECT_NEAR(highlight.fillOpacity(0.18, 0.10), 0.5 * 0.18 + 0.5 * 0.10, 1e-9);
}

// A row lets go of its highlight as it is destroyed: the widget's own
// destructor still sends a hovered row a last Leave, which must reach
// neither the look nor the row's subclasses that hear `changed`.
TEST(RowHighlight, AReleasedHighlightFollowsTheRowNoLongerAndTellsNothing)
{
    QWidget row;
    RowHighlight highlight(&row, RowHighlight::Changes::Eased, 140, QEasingCurve::InOutQuad);
    row.show();
    enter(row);
    int told = 0;
    QObject::connect(&highlight, &RowHighlight::changed, &row, [&told] { ++told; });
    highlight.release();
    leave(row);
    highlight.setSelected(true);
    EXPECT_TRUE(highlight.isHovered());
    EXPECT_EQ(told, 0);
}
