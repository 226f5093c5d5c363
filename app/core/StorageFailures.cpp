// SPDX-License-Identifier: MIT
#include "core/StorageFailures.h"

#include "core/CoreLog.h"
#include "core/DiagnosticLog.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>

#include <utility>

namespace qrv {

StorageFailures& StorageFailures::shared()
{
    static StorageFailures* instance = [] {
        auto* failures = new StorageFailures();
        if (QCoreApplication* app = QCoreApplication::instance())
            failures->moveToThread(app->thread());
        return failures;
    }();
    return *instance;
}

void StorageFailures::report(Kind kind, const QString& category, const QString& action,
                             const std::optional<QString>& path, const ErrorInfo& error,
                             const QMap<QString, QString>& context)
{
    qCWarning(lcCore) << "stored data:" << action << error.description;
    DiagnosticLog::recordError(category, action, path, error, context);
    notify(kind);
}

void StorageFailures::notify(Kind kind)
{
    StorageFailures& self = shared();
    if (QThread::currentThread() == self.thread())
        self.announce(kind);
    else
        QMetaObject::invokeMethod(
            &self, [kind] { shared().announce(kind); }, Qt::QueuedConnection);
}

void StorageFailures::announce(Kind kind)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&StorageFailures::failed)))
        emit failed(kind);
    else if (!m_pending.contains(kind))
        m_pending.append(kind);
}

QList<StorageFailures::Kind> StorageFailures::takePending()
{
    return std::exchange(m_pending, {});
}

} // namespace qrv

#include "moc_StorageFailures.cpp"
