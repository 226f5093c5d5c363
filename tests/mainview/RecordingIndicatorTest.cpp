// SPDX-License-Identifier: MIT
// The recording indicator: the live waveform from the recorder's levels and
// the "inserted" bubble with its timing.
#include "MainViewFixture.h"

#include "shell/mainview/RecordingIndicatorView.h"
#include "shell/mainview/StateArea.h"

#include <QPaintEvent>

#include <gtest/gtest.h>

#include <algorithm>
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
    ASSERT_TRUE(test::waitUntil([&] {
        const auto levels = indicator()->waveform()->levels();
        return levels.size() == 34 && levels.last() > 0.2;
    }, 5s));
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
