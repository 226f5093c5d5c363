// SPDX-License-Identifier: MIT
#include "feedback/FeedbackQueueStore.h"

#include "core/DiagnosticLog.h"
#include "core/JsonWriting.h"
#include "net/HttpHeaderValue.h"

#include <QJsonDocument>
#include <QUuid>

namespace qrv {

namespace {

const QString kQueueKey = QStringLiteral("feedback.retryQueue");
const QString kRetryAtKey = QStringLiteral("feedback.nextQueueRetryAt");
const QString kInstallIdKey = QStringLiteral("feedback.installID");
const QString kAsideKey = QStringLiteral("feedback.unreadableQueueRecords");

} // namespace

FeedbackQueueStore::FeedbackQueueStore(SettingsFile& store) : m_store(store) {}

QList<QueuedFeedback> FeedbackQueueStore::load()
{
    const QVariant stored = m_store.value(kQueueKey);
    if (!stored.isValid())
        return {};
    const QByteArray data = stored.toByteArray();
    QueuedFeedbackList list = QueuedFeedbackList::fromData(data);
    if (list.arrayUnreadable) {
        // Not an array at all: the whole value goes aside as text, so the
        // next save does not destroy what may still be recovered by hand.
        QJsonArray aside;
        aside.append(QString::fromUtf8(data));
        setAside(aside);
        DiagnosticLog::recordError(QStringLiteral("feedback"), QStringLiteral("feedback.queue.load"), std::nullopt,
                                   ErrorInfo{QStringLiteral("qrv.feedback"), 1,
                                             QStringLiteral("The stored feedback queue is not a JSON array.")});
        save({});
        return {};
    }
    if (!list.unreadable.isEmpty()) {
        setAside(list.unreadable);
        DiagnosticLog::recordError(QStringLiteral("feedback"), QStringLiteral("feedback.queue.load"), std::nullopt,
                                   ErrorInfo{QStringLiteral("qrv.feedback"), 2,
                                             QStringLiteral("A queued feedback report could not be read.")},
                                   {{QStringLiteral("unreadable"), QString::number(list.unreadable.size())},
                                    {QStringLiteral("kept"), QString::number(list.records.size())}});
        save(list.records);
    }
    return list.records;
}

void FeedbackQueueStore::save(const QList<QueuedFeedback>& queue)
{
    write(kQueueKey, QueuedFeedbackList::toData(queue));
}

void FeedbackQueueStore::clear()
{
    m_store.remove(kQueueKey);
    m_store.remove(kRetryAtKey);
    m_store.remove(kAsideKey);
    m_store.commit(QStringLiteral("feedback.queue.save"));
}

std::optional<QDateTime> FeedbackQueueStore::nextRetryAt() const
{
    const QVariant stored = m_store.value(kRetryAtKey);
    if (!stored.isValid() || stored.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime date = stored.toDateTime();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void FeedbackQueueStore::setNextRetryAt(const std::optional<QDateTime>& date)
{
    if (date) {
        write(kRetryAtKey, date->toUTC());
    } else {
        m_store.remove(kRetryAtKey);
        m_store.commit(QStringLiteral("feedback.queue.save"));
    }
}

QString FeedbackQueueStore::installID()
{
    const QString stored = m_store.value(kInstallIdKey).toString();
    // The id goes into a request header: a stored value that could end the
    // header line (or is blank) is replaced, never sent.
    if (!stored.isEmpty() && HttpHeaderValue::isOpaqueWord(stored))
        return stored;
    const QString made = json::uuidText(QUuid::createUuid());
    write(kInstallIdKey, made);
    return made;
}

void FeedbackQueueStore::setAside(const QJsonArray& records)
{
    QJsonArray aside = QJsonDocument::fromJson(m_store.value(kAsideKey).toByteArray()).array();
    for (const QJsonValue& record : records)
        aside.append(record);
    write(kAsideKey, QJsonDocument(aside).toJson(QJsonDocument::Compact));
}

void FeedbackQueueStore::write(const QString& key, const QVariant& value)
{
    m_store.setValue(key, value);
    m_store.commit(QStringLiteral("feedback.queue.save"));
}

} // namespace qrv
