// SPDX-License-Identifier: MIT
// The recording indicator: the live waveform from the recorder's levels and
// the "inserted" bubble with its timing.
#include "MainViewFixture.h"

#include "shell/mainview/RecordingIndicatorView.h"
#include "shell/mainview/StateArea.h"

#include <gtest/gtest.h>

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
