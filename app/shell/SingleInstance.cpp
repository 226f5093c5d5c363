// SPDX-License-Identifier: MIT
#include "shell/SingleInstance.h"

#include "shell/ShellLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrv {

namespace {
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
const QString kSocketName = QStringLiteral("quorvellantis.socket");

// `path` as a folder only this user can enter: created 0700 when missing;
// an existing one must be a real folder (not a link) owned by this user, and
// is closed to others when it is. Empty when it is not usable.
QString privateFolderOfOurs(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return {};
    return path;
}
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstance::socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    const QString uid = QString::number(::geteuid());
    for (const QString& candidate : {QDir::tempPath() + QStringLiteral("/quorvellantis-") + uid,
                                     QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                         + QStringLiteral("/quorvellantis-run")}) {
        if (candidate.startsWith(QLatin1Char('/'))) {
            QDir().mkpath(QFileInfo(candidate).absolutePath());
            if (const QString folder = privateFolderOfOurs(candidate); !folder.isEmpty())
                return folder;
        }
        qCWarning(lcShell) << "not a private folder of this user, not used for the socket:" << candidate;
    }
    return {};
}

QString SingleInstance::defaultSocketPath()
{
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kSocketName);
}

bool SingleInstance::takeLock()
{
    if (m_lockFd >= 0)
        return true;
    if (m_socketPath.isEmpty())
        return true; // nowhere to coordinate: run alone
    const QByteArray lockPath = QFile::encodeName(m_socketPath + QStringLiteral(".lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcShell) << "single-instance lock unavailable:" << std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::askToReopen()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kReopen);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

bool SingleInstance::handOverToRunningInstance()
{
    // The lock holder may still be starting (not listening yet), or may just
    // be ending (then its lock comes free): keep trying both for a while.
    const QDeadlineTimer deadline(kHandOverPatience);
    while (true) {
        if (takeLock())
            return false;
        if (askToReopen())
            return true;
        if (deadline.hasExpired()) {
            qCWarning(lcShell) << "another instance holds the lock but does not answer; this launch ends";
            return true;
        }
        QThread::msleep(20);
    }
}

bool SingleInstance::listen()
{
    if (m_socketPath.isEmpty() || !takeLock())
        return false;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // This process holds the lock, so a socket file there was left by a
        // run that ended without removing it.
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath)) {
            qCWarning(lcShell) << "single-instance socket unavailable:" << m_server->errorString();
            return false;
        }
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                while (client->canReadLine()) {
                    if (client->readLine() == kReopen)
                        emit reopenRequested();
                }
            });
        }
    });
    return true;
}

} // namespace qrv

#include "moc_SingleInstance.cpp"
