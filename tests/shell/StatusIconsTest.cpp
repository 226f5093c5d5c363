// SPDX-License-Identifier: MIT
#include "shell/StatusIcons.h"

#include <gtest/gtest.h>

using namespace qrv;

TEST(StatusIcons, TheSpinnerDotsFadeBehindTheCurrentOne)
{
    const double expected[12] = {1.0, 0.93, 0.86, 0.79, 0.72, 0.65, 0.58, 0.51, 0.44, 0.37, 0.30, 0.23};
    for (int frame : {0, 5, 11}) {
        for (int behind = 0; behind < 12; ++behind) {
            const int dot = (frame + behind) % 12;
            EXPECT_NEAR(StatusIcons::spinnerDotAlpha(dot, frame), expected[behind], 1e-9)
                << "frame " << frame << ", dot " << dot;
        }
    }
}

TEST(StatusIcons, TheDotsLieOnARingAroundTheCentreCounterClockwise)
{
    EXPECT_NEAR(StatusIcons::spinnerDotCentre(0).x(), 15.2, 1e-9);
    EXPECT_NEAR(StatusIcons::spinnerDotCentre(0).y(), 9.0, 1e-9);
    EXPECT_NEAR(StatusIcons::spinnerDotCentre(3).y(), 2.8, 1e-9); // a quarter turn up on screen
}

TEST(StatusIcons, TheRenderedFrameShowsItsBrightestDotWhereTheFrameSays)
{
    const QImage image = StatusIcons::spinnerFrameImage(3, 1.0);
    EXPECT_EQ(image.size(), QSize(18, 18));
    const QPointF bright = StatusIcons::spinnerDotCentre(3);
    const QPointF dim = StatusIcons::spinnerDotCentre(4); // furthest behind frame 3
    EXPECT_GT(qAlpha(image.pixel(bright.toPoint())), qAlpha(image.pixel(dim.toPoint())));
}

TEST(StatusIcons, ThePulseFollowsASineOverSixFrames)
{
    const double expected[6] = {0.45, 0.725, 0.926, 1.0, 0.926, 0.725};
    for (int frame = 0; frame < 6; ++frame)
        EXPECT_NEAR(StatusIcons::aiFixPulseAlpha(frame), expected[frame], 0.001) << frame;
}

TEST(StatusIcons, TheRecordingIconIsRedAndTheIdleIconIsNot)
{
    auto hasRed = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && c.red() > 200 && c.green() < 100)
                    return true;
            }
        return false;
    };
    auto opaquePixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    };
    const QImage recording = StatusIcons::statusIconImage(true);
    const QImage idle = StatusIcons::statusIconImage(false);
    EXPECT_TRUE(hasRed(recording));
    EXPECT_FALSE(hasRed(idle));
    EXPECT_GT(opaquePixels(idle), 20); // the icon was drawn at all
    EXPECT_EQ(opaquePixels(idle), opaquePixels(recording));
}
