// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace qrv {

class ActiveWindowTracker;
class Clock;
struct ApplicationWindow;

// Brings the remembered application back before a paste. The window
// manager makes a window active some time after it was asked to, and on a
// busy machine later than the usual settling time; a paste keystroke sent
// before that would land in whatever window has the keyboard then. So after
// the settling time the work waits, checking every kPollInterval, until the
// target is the active window, for at most kLimit; after that (a window
// manager that refuses) it runs all the same. A window manager busy with
// another activation may drop the request, so it is repeated every
// kRepeatInterval while waiting. A target that has gone does not hold the
// work up either. The work is told nothing: it must look at the target
// again (running, active) before it sends anything to the focused window.
class TargetActivation final {
public:
    static constexpr std::chrono::milliseconds kPollInterval{20};
    static constexpr std::chrono::milliseconds kRepeatInterval{200};
    static constexpr std::chrono::milliseconds kLimit{2000};

    // Asks `windows` to activate `target`, then runs `work` on the main
    // thread once `settle` has passed and the target is active (or the limit
    // passed), unless `context` is gone by then.
    static void activateThen(ActiveWindowTracker& windows, Clock& clock, QObject* context,
                             const ApplicationWindow& target, std::chrono::milliseconds settle,
                             std::function<void()> work);
};

} // namespace qrv
