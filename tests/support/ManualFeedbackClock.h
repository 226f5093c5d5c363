// SPDX-License-Identifier: MIT
#pragma once

#include "feedback/FeedbackClock.h"
#include "support/ManualClock.h"

#include <QTimeZone>

namespace qrv::test {

// A feedback clock that only moves when the test advances it.
class ManualFeedbackClock final : public ManualClock<FeedbackClock> {
public:
    explicit ManualFeedbackClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc()))
        : ManualClock(std::move(start))
    {
    }
};

} // namespace qrv::test
