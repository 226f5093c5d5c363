// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationClock.h"

#include <QPointer>

#include <vector>

namespace qrv::test {

// A dictation clock that only moves when the test advances it; delayed work
// runs in time order, on the calling thread, during advance().
class ManualDictationClock final : public DictationClock {
public:
    explicit ManualDictationClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
        : m_now(std::move(start))
    {
    }

    QDateTime now() const override { return m_now; }

    void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override
    {
        m_pending.push_back({m_now.addMSecs(delay.count()), m_sequence++, QPointer<QObject>(context),
                             context != nullptr, std::move(work)});
    }

    // Moves time forward, running every piece of work that falls due, also
    // work scheduled by work that ran.
    void advance(std::chrono::milliseconds by)
    {
        const QDateTime target = m_now.addMSecs(by.count());
        while (true) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->due <= target && (next == m_pending.end() || it->due < next->due ||
                                          (it->due == next->due && it->sequence < next->sequence)))
                    next = it;
            }
            if (next == m_pending.end())
                break;
            Pending job = std::move(*next);
            m_pending.erase(next);
            m_now = job.due;
            if (!job.hadContext || job.context)
                job.work();
        }
        m_now = target;
    }

    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        QDateTime due;
        quint64 sequence;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> work;
    };
    QDateTime m_now;
    quint64 m_sequence = 0;
    std::vector<Pending> m_pending;
};

} // namespace qrv::test
