// SPDX-License-Identifier: MIT
// The silence and one-hour watchers of a hotkey dictation and the question
// they ask, on a clock the test moves.
#include "dictation/RecordingWatchers.h"

#include "core/LocalizedText.h"
#include "dictation/ContinueDictationPrompt.h"
#include "support/FakeWatchedRecording.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class RecordingView final : public ContinueDictationPromptView {
public:
    void show(const Texts& texts) override
    {
        ++shown;
        open = true;
        last = texts;
        countdowns = QStringList{texts.countdown};
    }
    void setCountdownText(const QString& text) override { countdowns << text; }
    void close() override { open = false; }

    int shown = 0;
    bool open = false;
    Texts last;
    QStringList countdowns;
};

class Watchers : public ::testing::Test {
protected:
    Watchers()
    {
        prompt.setView(&view);
        dictation.onStop = [this] { watchers->cancel(); }; // as the coordinator's stop does
        watchers = std::make_unique<RecordingWatchers>(clock, prompt, dictation);
        startedAt = clock.now();
    }

    // Moves time in poll steps with speech heard all along.
    void talkFor(std::chrono::milliseconds span)
    {
        for (auto passed = 0ms; passed < span; passed += 500ms) {
            lastVoice = clock.now();
            clock.advance(500ms);
        }
    }

    test::ManualClock clock;
    ContinueDictationPrompt prompt{clock};
    RecordingView view;
    test::FakeWatchedRecording dictation;
    std::unique_ptr<RecordingWatchers> watchers;
    bool& recording = dictation.recording;
    int& stops = dictation.stops;
    int& timeout = dictation.timeout;
    QDateTime& lastVoice = dictation.lastVoice;
    QDateTime& startedAt = dictation.startedAt;
};

} // namespace

TEST_F(Watchers, SilenceSinceTheStartAsksAtTheFirstPollPastTheTimeout)
{
    watchers->start();
    clock.advance(29500ms);
    EXPECT_FALSE(prompt.isOpen());
    clock.advance(500ms);
    EXPECT_TRUE(prompt.isOpen());
    EXPECT_EQ(view.shown, 1);
    EXPECT_TRUE(view.last.yes.endsWith(QStringLiteral(" (Esc)")));
    EXPECT_EQ(view.last.countdown, dictationWillStopInText(15, InterfaceLanguage::english));
}

TEST_F(Watchers, WithoutAnyTimeOfReferenceTheSilenceIsZero)
{
    startedAt = QDateTime();
    watchers->start();
    clock.advance(100s);
    EXPECT_FALSE(prompt.isOpen());
}

TEST_F(Watchers, NoAnswerForFifteenSecondsStopsTheRecordingAfterCountingDown)
{
    watchers->start();
    clock.advance(30s);
    ASSERT_TRUE(prompt.isOpen());
    clock.advance(14s);
    EXPECT_EQ(stops, 0);
    QStringList expected;
    for (int s = 15; s >= 1; --s)
        expected << dictationWillStopInText(s, InterfaceLanguage::english);
    EXPECT_EQ(view.countdowns, expected);
    clock.advance(1s);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(prompt.isOpen());
    EXPECT_FALSE(view.open);
    clock.advance(2h);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(view.shown, 1);
}

TEST_F(Watchers, YesMarksSpeechSoTheNextQuestionComesAfterAnotherFullTimeout)
{
    watchers->start();
    clock.advance(30s);
    ASSERT_TRUE(prompt.isOpen());
    clock.advance(3s);
    prompt.resolve(true);
    EXPECT_EQ(lastVoice, clock.now());
    clock.advance(29500ms);
    EXPECT_FALSE(prompt.isOpen());
    clock.advance(500ms);
    EXPECT_TRUE(prompt.isOpen());
    EXPECT_EQ(view.shown, 2);
    EXPECT_EQ(stops, 0);
}

TEST_F(Watchers, TheAnswerNoStopsTheRecordingOnce)
{
    watchers->start();
    clock.advance(30s);
    prompt.resolve(false);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(watchers->isRunning());
}

TEST_F(Watchers, AnHourOfTalkAsksAndYesGivesAnotherHourFromTheAnswer)
{
    watchers->start();
    talkFor(3600s - 500ms);
    EXPECT_FALSE(prompt.isOpen());
    talkFor(500ms);
    ASSERT_TRUE(prompt.isOpen());
    talkFor(5s);
    prompt.resolve(true);
    talkFor(3599s);
    EXPECT_FALSE(prompt.isOpen());
    talkFor(1s);
    EXPECT_TRUE(prompt.isOpen());
    EXPECT_EQ(view.shown, 2);
}

TEST_F(Watchers, QuestionsThatFallTogetherShowOnceAndTheHourWaitsItsTurn)
{
    timeout = 600;
    watchers->start();
    // Speech stops ten minutes before the hour: the silence question opens
    // half a second before the hour, which then waits its turn.
    talkFor(3000s);
    clock.advance(600s);
    ASSERT_TRUE(prompt.isOpen());
    EXPECT_EQ(view.shown, 1);
    clock.advance(5s); // the hour passes while the silence question is open
    EXPECT_EQ(view.shown, 1);
    prompt.resolve(true); // yes to the silence question
    clock.advance(250ms);
    EXPECT_TRUE(prompt.isOpen()); // the hour's own question follows
    EXPECT_EQ(view.shown, 2);
    const QDateTime voiceBefore = lastVoice;
    prompt.resolve(true); // yes to the hour does not count as speech
    EXPECT_EQ(lastVoice, voiceBefore);
    EXPECT_EQ(stops, 0);
}

TEST_F(Watchers, StoppingWhileTheQuestionIsOpenClosesItWithoutASecondStop)
{
    watchers->start();
    clock.advance(30s);
    ASSERT_TRUE(prompt.isOpen());
    recording = false;
    watchers->cancel();
    EXPECT_FALSE(prompt.isOpen());
    EXPECT_FALSE(view.open);
    clock.advance(1h);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(view.shown, 1);
}

TEST(ContinuePrompt, ASecondQuestionWhileOneIsOpenGetsNoAtOnce)
{
    test::ManualClock clock;
    ContinueDictationPrompt prompt(clock);
    std::optional<bool> first;
    std::optional<bool> second;
    prompt.askToExtend(InterfaceLanguage::english, 15, [&](bool goOn) { first = goOn; });
    prompt.askToExtend(InterfaceLanguage::english, 15, [&](bool goOn) { second = goOn; });
    EXPECT_EQ(second, false);
    EXPECT_FALSE(first.has_value());
    prompt.resolve(true);
    EXPECT_EQ(first, true);
    prompt.resolve(false); // nothing open: nothing happens
    EXPECT_EQ(first, true);
}

TEST_F(Watchers, ARestartLeavesOnlyTheNewWatchersRunning)
{
    watchers->start();
    clock.advance(20s);
    watchers->cancel();
    watchers->start(); // a new recording: its silence counts from its own start
    startedAt = clock.now();
    clock.advance(29500ms);
    EXPECT_FALSE(prompt.isOpen());
    clock.advance(500ms);
    EXPECT_TRUE(prompt.isOpen());
    EXPECT_EQ(view.shown, 1);
}
