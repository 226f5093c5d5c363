// SPDX-License-Identifier: MIT
#pragma once

#include "history/TranscriptionHistoryItem.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qrv {

// The coordinator's work on one history item, asked for by the result card
// and the history list: recognise its recording again, or improve its text.
// `done` runs once, on the main thread, when the work is over (whatever its
// outcome); it may run after the caller is gone, so callers guard it.
class TranscriptionRework {
public:
    virtual ~TranscriptionRework() = default;

    virtual void retry(const TranscriptionHistoryItem& item, std::function<void()> done) = 0;
    virtual void improve(const TranscriptionHistoryItem& item, std::function<void()> done) = 0;
    // What the last retry of the item failed with, for its row; nothing
    // when it did not fail.
    virtual std::optional<QString> retryFailure(const QUuid& id) const
    {
        Q_UNUSED(id);
        return std::nullopt;
    }

protected:
    TranscriptionRework() = default;
    TranscriptionRework(const TranscriptionRework&) = default;
    TranscriptionRework& operator=(const TranscriptionRework&) = default;
};

} // namespace qrv
