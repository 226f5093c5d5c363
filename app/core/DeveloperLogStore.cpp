// SPDX-License-Identifier: MIT
#include "core/DeveloperLogStore.h"

#include "core/KeyRedaction.h"

#include <QCoreApplication>
#include <QThread>

namespace qrv {

DeveloperLogStore::DeveloperLogStore(Now now, QObject* parent)
    : QObject(parent), m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); }))
{}

DeveloperLogStore& DeveloperLogStore::shared()
{
    static DeveloperLogStore* store = [] {
        auto* created = new DeveloperLogStore();
        // Writers may reach it first from a worker thread; it belongs to the main thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *store;
}

void DeveloperLogStore::log(const QString& title, const QStringList& details)
{
    QStringList lines{title};
    lines.append(details);
    DeveloperLogEntry entry{QUuid::createUuid(), m_now(), redactSecrets(lines.join(QLatin1Char('\n')))};
    if (QThread::currentThread() == thread()) {
        append(entry);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, entry] { append(entry); }, Qt::QueuedConnection);
}

void DeveloperLogStore::append(const DeveloperLogEntry& entry)
{
    m_entries.append(entry);
    if (m_entries.size() > kMaxEntries)
        m_entries.remove(0, m_entries.size() - kMaxEntries);
    emit entriesChanged();
}

QString DeveloperLogStore::exportText() const
{
    QStringList blocks;
    blocks.reserve(m_entries.size());
    for (const DeveloperLogEntry& entry : m_entries)
        blocks.append(entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char('\n')
                      + entry.message);
    return blocks.join(QStringLiteral("\n\n"));
}

void DeveloperLogStore::setEntries(const QList<DeveloperLogEntry>& entries)
{
    m_entries = entries;
    if (m_entries.size() > kMaxEntries)
        m_entries.remove(0, m_entries.size() - kMaxEntries);
    emit entriesChanged();
}

QString DeveloperLogStore::redactSecrets(const QString& text)
{
    return KeyRedaction::redactKeys(text);
}

} // namespace qrv

#include "moc_DeveloperLogStore.cpp"
