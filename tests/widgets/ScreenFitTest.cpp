// SPDX-License-Identifier: MIT
#include "widgets/ScreenFit.h"

#include <gtest/gtest.h>

using namespace qrv;

TEST(ScreenFit, AnOriginIsMovedIntoTheVisibleFrameAndATooLargeWindowKeepsItsTitleBarInside)
{
    const QRect frame(0, 30, 800, 570); // a panel along the top
    struct Case {
        const char* sentence;
        QPoint origin;
        QSize size;
        QPoint expected;
    };
    const Case cases[] = {
        {"a window inside stays where it is", {100, 100}, {300, 200}, {100, 100}},
        {"left of the frame goes to its left edge", {-50, 100}, {300, 200}, {0, 100}},
        {"above the frame goes below the panel", {100, 0}, {300, 200}, {100, 30}},
        {"past the right edge comes back inside", {700, 100}, {300, 200}, {500, 100}},
        {"past the bottom comes back inside", {100, 500}, {300, 200}, {100, 400}},
        {"wider than the frame keeps its right edge inside", {0, 100}, {900, 200}, {-100, 100}},
        {"taller than the frame keeps its top edge inside", {100, 0}, {300, 700}, {100, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenFit::clampedWindowOrigin(c.origin, c.size, frame), c.expected) << c.sentence;
    EXPECT_EQ(ScreenFit::clampedWindowOrigin(QPoint(-5, -5), QSize(10, 10), QRect()), QPoint(-5, -5))
        << "without a visible frame the origin is left alone";
}
