// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

namespace qrv {

// Keeps one running app per user session. The first process takes a lock
// file beside the socket (flock, held for its whole life) and listens on the
// socket; a later launch fails to take the lock, connects, asks the running
// one to reopen (show its main window) and ends. The lock decides, not the
// socket: however many launches start in the same instant, exactly one
// takes the lock, and only the lock holder ever removes a socket file (one
// left by a crashed run, whose lock died with it).
//
// The socket and lock live in the session's runtime folder
// (XDG_RUNTIME_DIR); without one, in a folder of this user's own
// ("<temp>/quorvellantis-<uid>", else "<cache>/quorvellantis-run"), created
// 0700 and used only when it is a real folder owned by this user and closed
// to others, so another user's socket can never answer for us.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    // How long a later launch keeps trying to reach the lock holder, which
    // may be starting up and not listening yet.
    static constexpr std::chrono::milliseconds kHandOverPatience{10000};

    // `socketPath` empty: "<socket folder>/quorvellantis.socket". The lock
    // file is "<socketPath>.lock".
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<socket folder>/quorvellantis.socket"; empty when no private folder
    // could be found (the app then runs without the single-instance check).
    static QString defaultSocketPath();
    // The folder for the socket (see the class comment); empty when none.
    static QString socketFolder();

    // True when another instance holds the lock: it was asked to reopen (or
    // could not be reached within kHandOverPatience) and this process should
    // end. False when this process took the lock and is now the one instance.
    bool handOverToRunningInstance();
    // Starts listening (taking the lock first if handOverToRunningInstance()
    // was not called); false when the socket cannot be made or another
    // process holds the lock.
    bool listen();

    QString socketPath() const { return m_socketPath; }

signals:
    // Another launch asked this instance to reopen.
    void reopenRequested();

private:
    bool takeLock();
    bool askToReopen();

    QString m_socketPath;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace qrv
