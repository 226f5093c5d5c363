// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

// Small helpers for the on-device model classes, which run file and engine
// work on their own worker threads and finish it on the main thread.
namespace qrv::background {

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
