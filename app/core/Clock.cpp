// SPDX-License-Identifier: MIT
#include "core/Clock.h"

#include <QTimer>

namespace qrv {

void SystemClock::runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    QTimer::singleShot(delay, context, std::move(work));
}

} // namespace qrv
