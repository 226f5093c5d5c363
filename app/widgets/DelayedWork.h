// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace qrv {

// Runs `work` on the main thread after `delay`, unless `context` is gone by
// then. Views take one so tests move time by hand instead of waiting.
using RunAfter = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)>;

inline RunAfter timerRunAfter()
{
    return [](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
        QTimer::singleShot(delay, context, std::move(work));
    };
}

} // namespace qrv
