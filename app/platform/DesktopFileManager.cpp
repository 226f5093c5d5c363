// SPDX-License-Identifier: MIT
#include "platform/DesktopFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace qrv {

namespace {
Q_LOGGING_CATEGORY(lcFileManager, "qrv.platform.filemanager")

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjectPath = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

DesktopFileManager::DesktopFileManager(QObject* parent) : QObject(parent) {}

void DesktopFileManager::reveal(const QString& absolutePath)
{
    callService(QStringLiteral("ShowItems"), absolutePath, QFileInfo(absolutePath).absolutePath());
}

void DesktopFileManager::openFolder(const QString& absolutePath)
{
    // Checked now, not when the index was built: whatever is there is opened
    // only when it really is a folder.
    const QFileInfo info(absolutePath);
    if (!info.isDir()) {
        reveal(absolutePath);
        return;
    }
    callService(QStringLiteral("ShowFolders"), absolutePath, absolutePath);
}

void DesktopFileManager::callService(const QString& method, const QString& path, const QString& fallbackFolder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openWithXdgOpen(fallbackFolder, path);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kObjectPath, kService, method);
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, int(kCallTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, path, fallbackFolder] {
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcFileManager) << "file manager service unavailable:" << reply.error().name();
            openWithXdgOpen(fallbackFolder, path);
            return;
        }
        emit finished(path, Route::FileManagerService);
    });
}

void DesktopFileManager::openWithXdgOpen(const QString& folder, const QString& path)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty() || !QFileInfo(folder).isDir() || !QProcess::startDetached(program, {folder})) {
        qCWarning(lcFileManager) << "could not show" << folder;
        emit finished(path, Route::Failed);
        return;
    }
    emit finished(path, Route::XdgOpen);
}

} // namespace qrv

#include "moc_DesktopFileManager.cpp"
