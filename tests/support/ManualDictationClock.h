// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationClock.h"
#include "support/ManualClock.h"

namespace qrv::test {

// A dictation clock that only moves when the test advances it.
class ManualDictationClock final : public ManualClock<DictationClock> {
public:
    explicit ManualDictationClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
        : ManualClock(std::move(start))
    {
    }
};

} // namespace qrv::test
