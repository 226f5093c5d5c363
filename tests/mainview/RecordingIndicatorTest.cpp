// SPDX-License-Identifier: MIT
// The recording indicator: the live waveform from the recorder's levels and
// the "inserted" bubble with its timing.
#include "MainViewFixture.h"

#include "shell/mainview/RecordingIndicatorView.h"
#include "shell/mainview/StateArea.h"
#include "support/TestUtil.h"
#include "widgets/Palette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qrv;
using namespace std::chrono_literals;

TEST(WaveformBars, HeightsAndOpacitiesFollowTheLevelAndThePosition)
{
    EXPECT_DOUBLE_EQ(WaveformView::barHeight(0.08), 5.0);
    EXPECT_DOUBLE_EQ(WaveformView::barHeight(0.125), 5.0);
    EXPECT_DOUBLE_EQ(WaveformView::barHeight(0.5), 20.0);
    EXPECT_DOUBLE_EQ(WaveformView::barHeight(1.0), 40.0);
    EXPECT_DOUBLE_EQ(WaveformView::barOpacity(0, 1), 0.35);
    EXPECT_DOUBLE_EQ(WaveformView::barOpacity(0, 2), 0.35);
    EXPECT_DOUBLE_EQ(WaveformView::barOpacity(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(WaveformView::barOpacity(0, 34), 0.35);
    EXPECT_DOUBLE_EQ(WaveformView::barOpacity(33, 34), 1.0);
}

namespace {

class Indicator : public ::testing::Test, public test::MainViewFixture {
protected:
    Indicator()
    {
        installModel();
        makeView();
    }
    RecordingIndicatorView* indicator() { return view->stateArea()->recordingIndicator(); }
};

} // namespace

TEST_F(Indicator, TheWaveformFollowsTheRecordersLevels)
{
    startRecording();
    ASSERT_NE(indicator(), nullptr);
    speak(1.0, 0.6);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto levels = indicator()->waveform()->levels();
            return levels.size() == 34 && levels.last() > 0.2;
        },
        5s));
    EXPECT_EQ(indicator()->waveform()->levels(), recorder->waveformLevels());
}

TEST_F(Indicator, AnInsertionShowsTheBubbleForItsTimeAndANewOneRestartsIt)
{
    startRecording();
    RecordingIndicatorView* view = indicator();
    view->insertionFeedbackEventChanged(InsertionFeedbackEvent{QUuid::createUuid(), QStringLiteral("first")});
    EXPECT_TRUE(view->isShowingInsertionFeedback());
    EXPECT_TRUE(view->insertionFeedbackText().contains(QStringLiteral("first")));
    clock.advance(1s);
    view->insertionFeedbackEventChanged(InsertionFeedbackEvent{QUuid::createUuid(), QStringLiteral("second")});
    EXPECT_TRUE(view->insertionFeedbackText().contains(QStringLiteral("second")));
    clock.advance(3450ms - 1ms);
    EXPECT_TRUE(view->isShowingInsertionFeedback()); // the first one's timer no longer hides it
    clock.advance(1ms);
    EXPECT_FALSE(view->isShowingInsertionFeedback());

    // An absent event changes nothing.
    view->insertionFeedbackEventChanged(std::nullopt);
    EXPECT_FALSE(view->isShowingInsertionFeedback());
}

TEST_F(Indicator, ThePointerOnTheBubbleKeepsItUntilItLeaves)
{
    startRecording();
    RecordingIndicatorView* view = indicator();
    view->insertionFeedbackEventChanged(InsertionFeedbackEvent{QUuid::createUuid(), QStringLiteral("kept")});
    view->feedbackView()->setHovered(true);
    clock.advance(3450ms);
    clock.advance(600ms);
    EXPECT_TRUE(view->isShowingInsertionFeedback());
    view->feedbackView()->setHovered(false);
    clock.advance(150ms);
    EXPECT_FALSE(view->isShowingInsertionFeedback());
}

TEST_F(Indicator, EachRecordingStartsWithAFreshIndicatorWithoutBubble)
{
    startRecording();
    RecordingIndicatorView* first = indicator();
    first->insertionFeedbackEventChanged(InsertionFeedbackEvent{QUuid::createUuid(), QStringLiteral("x")});
    vm->cancelRecording();
    EXPECT_EQ(indicator(), nullptr);
    startRecording();
    ASSERT_NE(indicator(), nullptr);
    EXPECT_FALSE(indicator()->isShowingInsertionFeedback());
    clock.advance(5s); // the old indicator's pending dismissal finds nothing
}

TEST_F(Indicator, TheDotPulsesOnlyWhileTheIndicatorIsShown)
{
    startRecording();
    ASSERT_NE(indicator(), nullptr);
    EXPECT_FALSE(indicator()->isPulsing()) << "the window was never shown";
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return indicator()->isVisible(); }, 5s));
    EXPECT_TRUE(indicator()->isPulsing());
    view->hide();
    EXPECT_FALSE(indicator()->isPulsing()) << "the window was hidden";
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return indicator()->isVisible(); }, 5s));
    EXPECT_TRUE(indicator()->isPulsing()) << "the window was shown again";
    indicator()->hide();
    EXPECT_FALSE(indicator()->isPulsing()) << "the indicator itself was hidden";
}

namespace {

// Keeps the area of every paint a widget receives.
class PaintRecorder final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            areas.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
        return false;
    }
    std::vector<QRect> areas;
};

} // namespace

TEST_F(Indicator, ThePulseRepaintsOnlyTheDot)
{
    startRecording();
    PaintRecorder paints;
    indicator()->installEventFilter(&paints);
    view->show();
    const auto paintedWhole = [&] {
        return std::any_of(paints.areas.begin(), paints.areas.end(),
                           [&](const QRect& area) { return area.contains(indicator()->rect()); });
    };
    ASSERT_TRUE(test::waitUntil(paintedWhole, 20s));
    paints.areas.clear();
    const QRect dot = indicator()->dotArea();
    // Bars are repainted where the waveform lies (the indicator's own
    // background under it); everything else comes from the pulse.
    const QRect bars = indicator()->waveform()->geometry();
    const auto dotPaints = [&] {
        return std::count_if(paints.areas.begin(), paints.areas.end(),
                             [&](const QRect& area) { return dot.contains(area); });
    };
    ASSERT_TRUE(test::waitUntil([&] { return dotPaints() >= 4; }, 20s));
    indicator()->removeEventFilter(&paints);
    EXPECT_LT(dot.width(), 24);
    EXPECT_LT(dot.height(), 24);
    for (const QRect& area : paints.areas)
        EXPECT_TRUE(dot.contains(area) || bars.contains(area))
            << "repainted " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
}

TEST(WaveformBars, BarsCopiedFromTheirPicturesLookLikeBarsFilledInPlace)
{
    // An even and an odd width: the bars then start on a whole and on half
    // a pixel.
    for (const int width : {300, 301}) {
        SCOPED_TRACE(width);
        WaveformView waveform;
        waveform.resize(width, 42);
        QList<double> levels;
        for (int i = 0; i < 34; ++i)
            levels.append(0.08 + 0.92 * ((i * 7) % 34) / 33.0 + (i % 3) * 0.0125);
        waveform.setLevels(levels, 0ms);
        const QImage drawn = waveform.grab().toImage().convertToFormat(QImage::Format_ARGB32);

        QImage expected(drawn.size(), QImage::Format_ARGB32);
        expected.fill(Palette::windowBackground(&waveform));
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        double x = (width - (34 * 4.0 + 33 * 3.0)) / 2.0;
        for (int i = 0; i < 34; ++i) {
            const double h = std::round(WaveformView::barHeight(levels.at(i)) * 2) / 2;
            painter.setBrush(Palette::withAlpha(Palette::accent(&waveform), WaveformView::barOpacity(i, 34)));
            painter.drawRoundedRect(QRectF(x, (42 - h) / 2.0, 4, h), 2, 2);
            x += 7;
        }
        painter.end();

        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int px = 0; px < drawn.width(); ++px) {
                const QColor a = drawn.pixelColor(px, y);
                const QColor b = expected.pixelColor(px, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        }
        EXPECT_LE(worst, 3);
    }
}

TEST(WaveformBars, AFrameRepaintsOnlyTheBarsAndOnlyWhenADrawnHeightChanged)
{
    struct Case {
        const char* name;
        QList<double> next;
        bool repaints;
    };
    const Case cases[] = {
        {"the same levels again repaint nothing", {0.5, 0.5, 0.5}, false},
        {"a bar moved by less than half a pixel is not repainted", {0.5, 0.5, 0.505}, false},
        {"a bar moved by a pixel repaints the bars", {0.5, 0.5, 0.525}, true},
        {"a bar at a new level repaints the bars", {0.5, 0.5, 1.0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveformView waveform;
        waveform.resize(300, 42);
        waveform.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&waveform, qrv::test::kWindowWaitMs));
        waveform.setLevels({0.5, 0.5, 0.5}, 0ms);
        waveform.showFrame(200ms);
        QCoreApplication::processEvents();

        PaintRecorder paints;
        waveform.installEventFilter(&paints);
        waveform.setLevels(c.next, 1000ms);
        waveform.showFrame(1000ms + WaveformView::kEaseDuration);
        // A marker repaint, taken in the same paint as any repaint the frame
        // asked for.
        const QRect marker(0, 0, 1, 1);
        waveform.update(marker);
        ASSERT_TRUE(test::waitUntil([&] { return !paints.areas.empty(); }, 5s));
        waveform.removeEventFilter(&paints);
        ASSERT_EQ(paints.areas.size(), 1u);
        const QRect painted = paints.areas.front();
        if (!c.repaints) {
            EXPECT_EQ(painted, marker);
            continue;
        }
        // The three bars are 18 wide in the middle: the rest of the width
        // is not repainted.
        EXPECT_GE(painted.right(), 150 + 9 - 1);
        EXPECT_LE(painted.right(), 150 + 9 + 2);
    }
}

TEST(DotPulse, TheDotGrowsToHalfAgainItsSizeAndBackOnceAPeriod)
{
    struct Case {
        std::chrono::milliseconds at;
        double scale;
    };
    const Case cases[] = {{0ms, 1.0}, {700ms, 1.5}, {1400ms, 1.0}, {2100ms, 1.5}, {2800ms, 1.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(RecordingIndicatorView::pulseScale(c.at), c.scale, 1e-9) << c.at.count();
    // Growing for the first half, shrinking for the second.
    for (auto t = 0ms; t + 33ms <= 1400ms; t += 33ms) {
        const double now = RecordingIndicatorView::pulseScale(t);
        const double next = RecordingIndicatorView::pulseScale(t + 33ms);
        if (t + 33ms <= 700ms) {
            EXPECT_GE(next, now) << t.count();
        } else if (t >= 700ms) {
            EXPECT_LE(next, now) << t.count();
        }
    }
}
