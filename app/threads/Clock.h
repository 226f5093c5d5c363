// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

namespace qrv {

// Time for timer-driven work (the dictation engine's watchers and delays,
// the feedback queue's retries, toasts, update checks): the current moment
// and one-shot timers on the main thread. Tests hand in a clock they advance
// by hand, so a retry an hour ahead is tested without waiting an hour.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Runs `work` on the main thread after `delay`, unless `context` is gone
    // by then: deleting the context is how a pending timer is cancelled.
    virtual void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) = 0;

protected:
    Clock() = default;
    Clock(const Clock&) = default;
    Clock& operator=(const Clock&) = default;
};

// The wall clock and Qt's single-shot timers.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override;
};

} // namespace qrv
