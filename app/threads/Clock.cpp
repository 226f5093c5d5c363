// SPDX-License-Identifier: MIT
#include "threads/Clock.h"

#include <QTimer>

namespace qrv {

void SystemClock::runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    // A precise timer never runs before its time: a coarse one (Qt's choice
    // for delays of seconds) may run up to 5 % early, before a deadline
    // reckoned on the wall clock has come.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(work));
}

} // namespace qrv
