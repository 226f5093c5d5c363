// SPDX-License-Identifier: MIT
#include "feedback/FeedbackClock.h"

#include <QTimer>

namespace qrv {

void SystemFeedbackClock::runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    QTimer::singleShot(delay, context, std::move(work));
}

} // namespace qrv
