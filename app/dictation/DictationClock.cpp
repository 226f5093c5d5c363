// SPDX-License-Identifier: MIT
#include "dictation/DictationClock.h"

#include <QTimer>

namespace qrv {

void SystemDictationClock::runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    QTimer::singleShot(delay, context, std::move(work));
}

} // namespace qrv
