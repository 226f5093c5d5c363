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

#include <condition_variable>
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

} // namespace

TEST(BackgroundWork, TheWorkRunsOnAThreadOfItsOwnAndItsResultIsAnsweredOnTheContextsThread)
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

TEST(BackgroundWork, AContextGoneBeforeTheWorkEndsGetsNoAnswerAndTheWorkStillEndsAndReleasesWhatItHeld)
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

TEST(BackgroundWork, TheWaitAtQuitGivesUpAfterItsLimitWhileAWorkStillRuns)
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
