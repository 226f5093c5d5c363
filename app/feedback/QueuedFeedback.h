// SPDX-License-Identifier: MIT
#pragma once

#include "feedback/FeedbackRequestPayload.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QUuid>

#include <optional>

namespace qrv {

// One report waiting in the retry queue, with the payload of its first
// attempt unchanged.
struct QueuedFeedback {
    QUuid id;
    QDateTime createdAt; // when it was queued
    FeedbackRequestPayload payload;

    // {"id": upper-case UUID, "createdAt": seconds since 2001-01-01T00:00:00Z
    // with a fraction, "payload": the request body's object}.
    QJsonObject toJson() const;
    // All three members are required; nothing when one is missing or bad.
    static std::optional<QueuedFeedback> fromJson(const QJsonValue& value);

    friend bool operator==(const QueuedFeedback&, const QueuedFeedback&) = default;
};

// The stored queue, a JSON array of records, oldest first, read record by
// record: a record that does not read is kept aside as its raw JSON instead
// of making the whole queue unreadable.
struct QueuedFeedbackList {
    QList<QueuedFeedback> records;
    QJsonArray unreadable;        // the records that did not read, as stored
    bool arrayUnreadable = false; // the data is not a JSON array at all

    static QueuedFeedbackList fromData(const QByteArray& data);
    static QByteArray toData(const QList<QueuedFeedback>& records);
};

} // namespace qrv
