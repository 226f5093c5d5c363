// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

namespace qrv {

// Time for the dictation engine: the current moment and delayed work on the
// main thread. Tests pass a clock they advance by hand, so nothing waits on
// real time.
class DictationClock {
public:
    virtual ~DictationClock() = default;
    virtual QDateTime now() const = 0;
    // Runs `work` on the main thread after `delay`, unless `context` is gone
    // by then.
    virtual void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) = 0;
};

// The wall clock and Qt's single-shot timers.
class SystemDictationClock final : public DictationClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override;
};

} // namespace qrv
