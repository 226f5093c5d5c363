// SPDX-License-Identifier: MIT
#include "dictation/TargetActivation.h"

#include "platform/ActiveWindowTracker.h"
#include "platform/ApplicationWindow.h"
#include "threads/Clock.h"

#include <memory>

namespace qrv {

void TargetActivation::activateThen(ActiveWindowTracker& windows, Clock& clock, QObject* context,
                                    const ApplicationWindow& target, std::chrono::milliseconds settle,
                                    std::function<void()> work)
{
    windows.activate(target);
    // The check schedules itself again; each scheduled call holds the only
    // references, so the chain frees itself when it ends or its context goes.
    using Check = std::function<void(std::chrono::milliseconds)>;
    auto check = std::make_shared<Check>();
    std::weak_ptr<Check> weakCheck = check;
    *check = [&windows, &clock, context, target, work = std::move(work), weakCheck](std::chrono::milliseconds waited) {
        if (waited >= kLimit || !windows.isRunning(target) || windows.isActive(target)) {
            work();
            return;
        }
        if (waited.count() % kRepeatInterval.count() == 0)
            windows.activate(target);
        const std::shared_ptr<Check> next = weakCheck.lock();
        clock.runAfter(kPollInterval, context, [next, waited] { (*next)(waited + kPollInterval); });
    };
    clock.runAfter(settle, context, [check, settle] { (*check)(settle); });
}

} // namespace qrv
