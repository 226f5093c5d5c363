// SPDX-License-Identifier: MIT
// Work run on a thread of its own with its answer taken on the main thread:
// where each part runs, what happens when the object that asked goes first,
// and the bounded wait for such threads at quit.
#include "threads/BackgroundWork.h"

#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

// Holds a work inside until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// The quit is process-wide: a test that quits ends it again, so that the
// tests after it start their works as the app does before its quit.
class BackgroundWork : public ::testing::Test {
protected:
    void TearDown() override { background::resetQuit(); }
};

} // namespace

TEST_F(BackgroundWork, TheWorkRunsOnAThreadOfItsOwnAndItsResultIsAnsweredOnTheContextsThread)
{
    QObject context;
    std::optional<std::thread::id> workThread;
    std::optional<int> answer;
    QThread* answerThread = nullptr;
    background::runOnOwnThread(
        &context,
        [&workThread] {
            workThread = std::this_thread::get_id();
            return std::make_unique<int>(42); // a result that can only move
        },
        [&](std::unique_ptr<int> result) {
            answer = *result;
            answerThread = QThread::currentThread();
        });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 42);
    EXPECT_EQ(answerThread, context.thread());
    ASSERT_TRUE(workThread.has_value());
    EXPECT_NE(*workThread, std::this_thread::get_id());
    EXPECT_TRUE(background::waitForThreads(30s));
}

TEST_F(BackgroundWork, AContextGoneBeforeTheWorkEndsGetsNoAnswerAndTheWorkStillEndsAndReleasesWhatItHeld)
{
    Gate gate;
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> heldByWork = held;
    bool answered = false;
    {
        QObject context;
        background::runOnOwnThread(
            &context,
            [&gate, held = std::move(held)] {
                gate.wait();
                return *held;
            },
            [&answered](int) { answered = true; });
        EXPECT_EQ(background::runningThreads(), 1);
    }
    gate.release();
    ASSERT_TRUE(background::waitForThreads(30s));
    EXPECT_TRUE(heldByWork.expired()) << "what the work held outlived its thread";
    // An answer posted for the context, had there been one, would run now.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(answered);
}

TEST_F(BackgroundWork, TheWaitAtQuitGivesUpAfterItsLimitWhileAWorkStillRuns)
{
    Gate gate;
    QObject context;
    bool answered = false;
    background::runOnOwnThread(
        &context, [&gate] { gate.wait(); }, [&answered] { answered = true; });
    EXPECT_FALSE(background::waitForThreads(50ms));
    EXPECT_EQ(background::runningThreads(), 1);
    gate.release();
    EXPECT_TRUE(background::waitForThreads(30s));
    EXPECT_EQ(background::runningThreads(), 0);
    EXPECT_TRUE(waitUntil([&] { return answered; }));
}

TEST_F(BackgroundWork, TheQuitInterruptsEveryWorkThatSaysHowAndTheWaitsRegisteredForIt)
{
    // Works that wait until told to give up: one started before the quit,
    // one after it; and a wait no single work owns.
    struct Waiting {
        std::shared_ptr<std::atomic_bool> stop = std::make_shared<std::atomic_bool>(false);
        std::function<void()> interrupt() const
        {
            return [stop = stop] { stop->store(true); };
        }
    };
    const auto waitUntilStopped = [](std::shared_ptr<std::atomic_bool> stop) {
        return [stop = std::move(stop)] {
            while (!stop->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    };
    QObject context;
    Waiting before;
    Waiting registered;
    background::addQuitInterruption(registered.interrupt());
    int answers = 0;
    background::runOnOwnThread(
        &context, waitUntilStopped(before.stop), [&answers] { ++answers; }, before.interrupt());
    background::runOnOwnThread(&context, waitUntilStopped(registered.stop), [&answers] { ++answers; });
    EXPECT_EQ(background::runningThreads(), 2);

    EXPECT_TRUE(background::interruptAndWaitForThreads(30s));
    EXPECT_TRUE(before.stop->load());
    EXPECT_TRUE(registered.stop->load());

    // A work started once the quit has begun gives up as it starts.
    Waiting after;
    background::runOnOwnThread(
        &context, waitUntilStopped(after.stop), [&answers] { ++answers; }, after.interrupt());
    EXPECT_TRUE(background::waitForThreads(30s));
    EXPECT_TRUE(after.stop->load());
    EXPECT_TRUE(waitUntil([&] { return answers == 3; }));
}

TEST_F(BackgroundWork, AWorkStartedAfterAnEarlierTestsQuitIsNotInterrupted)
{
    // An earlier test's quit, still in force: a work started now is told to
    // give up as it starts.
    ASSERT_TRUE(background::interruptAndWaitForThreads(30s));
    QObject context;
    auto interruptedDuringTheQuit = std::make_shared<std::atomic_bool>(false);
    background::runOnOwnThread(
        &context, [] {}, [] {}, [interruptedDuringTheQuit] { interruptedDuringTheQuit->store(true); });
    EXPECT_TRUE(interruptedDuringTheQuit->load()) << "the quit was not in force";
    ASSERT_TRUE(background::waitForThreads(30s));

    // That test ends its quit (as this fixture does after each test): works
    // from now on run as before the quit.
    background::resetQuit();
    Gate gate;
    auto interrupted = std::make_shared<std::atomic_bool>(false);
    bool answered = false;
    background::runOnOwnThread(
        &context, [&gate] { gate.wait(); }, [&answered] { answered = true; },
        [interrupted] { interrupted->store(true); });
    EXPECT_FALSE(interrupted->load()) << "the work was told to give up as it started";
    gate.release();
    ASSERT_TRUE(background::waitForThreads(30s));
    EXPECT_TRUE(waitUntil([&] { return answered; }));
}
