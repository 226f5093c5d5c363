// SPDX-License-Identifier: MIT
#include "feedback/QueuedFeedback.h"

#include "core/JsonReading.h"
#include "core/JsonWriting.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>

namespace qrv {

namespace {

// The reference date of the stored "createdAt" numbers.
const QDateTime& referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference;
}

// Dates beyond year 9999 either way are not dates a queue holds.
constexpr double kLargestOffsetSeconds = 400.0 * 365.25 * 86400.0 * 25.0;

} // namespace

QJsonObject QueuedFeedback::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), json::uuidText(id));
    object.insert(QStringLiteral("createdAt"), double(referenceDate().msecsTo(createdAt)) / 1000.0);
    object.insert(QStringLiteral("payload"), payload.toJson());
    return object;
}

std::optional<QueuedFeedback> QueuedFeedback::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = json::readUuid(object, QStringLiteral("id"));
    const std::optional<double> seconds = json::readNumber(object, QStringLiteral("createdAt"));
    std::optional<FeedbackRequestPayload> payload = FeedbackRequestPayload::fromJson(
        object.value(QStringLiteral("payload")));
    if (!id || !seconds || !payload || !std::isfinite(*seconds) || std::abs(*seconds) > kLargestOffsetSeconds)
        return std::nullopt;
    QueuedFeedback record;
    record.id = *id;
    record.createdAt = referenceDate().addMSecs(qint64(std::llround(*seconds * 1000.0)));
    record.payload = std::move(*payload);
    return record;
}

QueuedFeedbackList QueuedFeedbackList::fromData(const QByteArray& data)
{
    QueuedFeedbackList list;
    if (data.isEmpty())
        return list;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        list.arrayUnreadable = true;
        return list;
    }
    for (const QJsonValue& element : doc.array()) {
        if (std::optional<QueuedFeedback> record = QueuedFeedback::fromJson(element))
            list.records.append(std::move(*record));
        else
            list.unreadable.append(element);
    }
    return list;
}

QByteArray QueuedFeedbackList::toData(const QList<QueuedFeedback>& records)
{
    QJsonArray array;
    for (const QueuedFeedback& record : records)
        array.append(record.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace qrv
