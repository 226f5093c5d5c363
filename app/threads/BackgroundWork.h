// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// The app's ways to run work off the main thread and finish it there.
//
// runOnOwnThread() is the one for work that may wait on something outside
// the app for long (a sound server that hangs, a clipboard owner that never
// answers): the work gets a thread of its own, so it holds up nothing else,
// and the app waits a bounded time for such threads when it quits.
//
// Threading contract of runOnOwnThread(context, work, answer):
// - Call it on the thread `context` lives in (the main thread).
// - `work` runs once, on a new thread, even when `context` goes meanwhile.
//   It must not touch `context` or anything else owned by the calling
//   thread: it captures by value (shared pointers for what it shares) all it
//   uses, and it must not throw. What it captured is released on its thread
//   before the thread counts as ended.
// - `answer` runs once on the context's thread with what `work` returned
//   (nothing for a void `work`), after `work` has returned, unless the
//   context was destroyed first: then it never runs and is released with
//   the context. `answer` may use the context freely.
// - Each call starts one thread; there is no queue and no limit. Use it for
//   a few waits at a time, not for bulk work (use a pool for that).
// - Work that may wait long says how to make it give up (`interrupt`, e.g.
//   setting a flag the work polls); waits that belong to no one thread (a
//   sound server connection's) are registered with addQuitInterruption().
// - At quit, after the event loop has ended and before the app's objects
//   go, call interruptAndWaitForThreads() with a short limit: every work
//   still running is told to give up, and then waited for. A thread still
//   running after the limit stays detached: it holds only what it captured,
//   and its answer has nowhere to go.
//
// The other helpers below serve the on-device model classes, which run file
// and engine work on a thread pool of their own.
namespace qrv::background {

namespace detail {
// The threads runOnOwnThread() started that have not ended, each with its
// interruption (which runs at once when the quit has begun).
quint64 threadStarted(std::function<void()> interrupt);
void threadEnded(quint64 thread);
} // namespace detail

// `interrupt`, when given, makes `work` give up soon; it may be called on
// any thread, once, also after the work has ended, so it holds only what it
// shares with the work (a shared flag).
template <typename Work, typename Answer>
void runOnOwnThread(QObject* context, Work work, Answer answer, std::function<void()> interrupt = {})
{
    using Result = std::invoke_result_t<Work&>;
    // What the work returns, handed over through the finished promise (its
    // lock orders the thread's write before the answer's read).
    using Slot = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;
    auto slot = std::make_shared<Slot>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The watcher is the context's child: once the context is gone, the
    // answer has nowhere to go and is dropped with what it holds.
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, slot, answer = std::move(answer)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>)
                             answer();
                         else
                             answer(std::move(**slot));
                     });
    watcher->setFuture(promise->future());

    struct Job {
        Work work;
        std::shared_ptr<Slot> slot;
        std::shared_ptr<QPromise<void>> promise;
    };
    auto job = std::make_unique<Job>(Job{std::move(work), std::move(slot), std::move(promise)});
    const quint64 thread = detail::threadStarted(std::move(interrupt));
    std::thread([job = std::move(job), thread]() mutable {
        {
            // Everything the work holds goes before the thread counts as
            // ended, so nothing of it outlives the wait at quit.
            const std::unique_ptr<Job> owned = std::move(job);
            if constexpr (std::is_void_v<Result>)
                owned->work();
            else
                owned->slot->emplace(owned->work());
            owned->promise->finish();
        }
        detail::threadEnded(thread);
    }).detach();
}

// The number of threads runOnOwnThread() started that are still running.
int runningThreads();

// Waits up to `limit` until no thread runOnOwnThread() started runs any
// more; true when none does.
bool waitForThreads(std::chrono::milliseconds limit);

// Registers a way to make waits that no single work owns give up at quit;
// kept for the life of the process.
void addQuitInterruption(std::function<void()> interrupt);

// The quit (see the contract above): the registered interruptions and those
// of every work still running are called, works started from now on are
// interrupted as they start, and then the threads are waited for up to
// `limit`; true when none runs any more.
bool interruptAndWaitForThreads(std::chrono::milliseconds limit);

// Ends the quit begun by interruptAndWaitForThreads() in a process that goes
// on after it (a test program, between its tests): works started from now on
// are no longer interrupted as they start. The registered interruptions stay.
void resetQuit();

inline std::shared_ptr<QPromise<void>> startedPromise()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

inline QFuture<void> finishedFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Runs `then` on the context's thread once `future` has finished with a
// value (for a void future: finished and not cancelled), as
// QFuture::then(context, ...) does, except that when the context is
// destroyed first nothing runs and nothing asserts: the watcher goes with the
// context, and the continuation with it (a promise it holds is then
// cancelled, so whoever waits on it is not left hanging).
template <typename T, typename F>
void whenFinished(const QFuture<T>& future, QObject* context, F then)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, then = std::move(then)]() mutable {
        watcher->deleteLater();
        const QFuture<T> finished = watcher->future();
        if (finished.isCanceled())
            return;
        if constexpr (std::is_void_v<T>)
            then();
        else if (finished.resultCount() > 0)
            then(finished.result());
    });
    watcher->setFuture(future);
}

// Runs `work` on `pool` and hands its result to `done` on the context's
// thread. The context must wait for the pool before it is destroyed (then
// `done` calls that arrive after it has gone are dropped).
template <typename Work, typename Done>
void inBackground(QThreadPool& pool, QObject* context, Work work, Done done)
{
    pool.start([context, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            context, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
    });
}

} // namespace qrv::background
