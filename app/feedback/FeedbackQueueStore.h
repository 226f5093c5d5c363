// SPDX-License-Identifier: MIT
#pragma once

#include "core/SettingsFile.h"
#include "feedback/QueuedFeedback.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qrv {

// The feedback values kept in the preferences store:
//  "feedback.retryQueue"         the queued reports, a JSON array, oldest first
//  "feedback.nextQueueRetryAt"   when the queue may send again (absent: now)
//  "feedback.installID"          this installation's id, made on first use
//  "feedback.unreadableQueueRecords"  queued records that could not be read,
//                                     kept aside as stored (a JSON array)
// A record that does not read is recorded in the diagnostics log once, moved
// aside and skipped; the rest of the queue is kept. Every write is a
// checked save of the preferences file. Main thread only.
class FeedbackQueueStore final {
public:
    explicit FeedbackQueueStore(SettingsFile& store);
    Q_DISABLE_COPY_MOVE(FeedbackQueueStore)

    QList<QueuedFeedback> load();
    // Writes the whole queue (an empty queue as an empty array).
    void save(const QList<QueuedFeedback>& queue);

    std::optional<QDateTime> nextRetryAt() const;
    // Nothing removes the key.
    void setNextRetryAt(const std::optional<QDateTime>& date);

    // Removes the queue, its retry date and the records set aside, in one
    // checked save. The installation's id stays.
    void clear();

    // The stored id, or a new upper-case UUID stored first when there is none,
    // it is blank or it could not go into a header as one word (a line break,
    // a blank, a control character inside).
    QString installID();

private:
    void setAside(const QJsonArray& records);
    void write(const QString& key, const QVariant& value);

    SettingsFile& m_store;
};

} // namespace qrv
