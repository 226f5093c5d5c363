// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace qrv {

// Keeps one running app per user session. The first process listens on a
// socket in the session's runtime folder; a later launch connects, asks the
// running one to reopen (show its main window) and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    // `socketPath` empty: "<runtime folder>/quorvellantis.socket".
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // True when another instance answered and was asked to reopen: this
    // process should end. False when this process is now the one instance
    // (a stale socket of a crashed run is replaced).
    bool handOverToRunningInstance();
    // Starts listening; false when the socket cannot be made.
    bool listen();

    QString socketPath() const { return m_socketPath; }

signals:
    // Another launch asked this instance to reopen.
    void reopenRequested();

private:
    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace qrv
