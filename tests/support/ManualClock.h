// SPDX-License-Identifier: MIT
#pragma once

#include "threads/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace qrv::test {

// A clock that only moves when the test advances it. Delayed work runs in
// time order (ties in the order it was scheduled), on the calling thread,
// during advance(); work whose context is gone by then is dropped. It starts
// at noon on 1 January 2026, in UTC, so times the tests compare as ISO text
// end in "Z".
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
        : m_now(std::move(start))
    {}

    QDateTime now() const override { return m_now; }

    void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override
    {
        const qint64 early = delay.count() * m_earlyPercent / 100;
        m_pending.push_back({m_now.addMSecs(delay.count() - early), m_sequence++, QPointer<QObject>(context),
                             context != nullptr, std::move(work)});
    }

    // From now on each delay runs `percent` % of it early, as a system timer
    // that is allowed to be coarse may run it.
    void runTimersEarlyBy(int percent) { m_earlyPercent = percent; }

    // Moves time forward, running every piece of work that falls due, also
    // work scheduled by work that ran.
    void advance(std::chrono::milliseconds by)
    {
        const QDateTime target = m_now.addMSecs(by.count());
        while (true) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->due <= target
                    && (next == m_pending.end() || it->due < next->due
                        || (it->due == next->due && it->sequence < next->sequence)))
                    next = it;
            }
            if (next == m_pending.end())
                break;
            Pending job = std::move(*next);
            m_pending.erase(next);
            m_now = job.due;
            if (job.isLive())
                job.work();
        }
        m_now = target;
    }

    // Work still waiting, counting work whose context is gone.
    std::size_t pendingCount() const { return m_pending.size(); }

    // Work still waiting whose context is alive, and when the next is due.
    std::size_t liveTimers() const
    {
        std::size_t count = 0;
        for (const Pending& job : m_pending)
            count += job.isLive() ? 1 : 0;
        return count;
    }
    std::optional<QDateTime> nextDue() const
    {
        std::optional<QDateTime> due;
        for (const Pending& job : m_pending) {
            if (job.isLive() && (!due || job.due < *due))
                due = job.due;
        }
        return due;
    }

private:
    int m_earlyPercent = 0;
    struct Pending {
        QDateTime due;
        quint64 sequence;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> work;

        bool isLive() const { return !hadContext || context; }
    };
    QDateTime m_now;
    quint64 m_sequence = 0;
    std::vector<Pending> m_pending;
};

} // namespace qrv::test
