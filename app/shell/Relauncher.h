// SPDX-License-Identifier: MIT
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>

namespace qrv {

// Starts the app again after it ends, when a permission request asked for
// that ("shouldRelaunchAfterPermissionsChange"). The new process is started
// through a short detached shell command that waits until this process has
// exited, so the two never run side by side.
//
// A flag still set when the app starts is left over from an earlier run that
// did not end normally: it is cleared then and never relaunches. A session
// that is ending (logout, shutdown) never relaunches either.
class Relauncher final {
public:
    static inline const QString kFlagKey = QStringLiteral("shouldRelaunchAfterPermissionsChange");

    // Starts `program` with `arguments` detached; false when it could not start.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

    Relauncher(QSettings& store, QString executablePath, qint64 processId, ProcessStarter start = {});

    // At launch: drops a flag left over from an earlier run.
    void clearStaleFlag();
    // The user quits: no relaunch.
    void clearFlag();
    // The session is ending: no relaunch whatever the flag says.
    void noteSessionEnding() { m_sessionEnding = true; }
    bool isSessionEnding() const { return m_sessionEnding; }

    // At termination: consumes the flag and starts the relaunch command.
    // Returns whether a relaunch was started.
    bool relaunchIfRequested();

    // "while kill -0 <pid> ...; do sleep 0.1; done; exec '<path>'" with every
    // "'" of the path written as "'\''".
    static QString relaunchCommand(const QString& executablePath, qint64 processId);

private:
    void syncStore();

    QSettings& m_store;
    QString m_executablePath;
    qint64 m_processId;
    ProcessStarter m_start;
    bool m_sessionEnding = false;
};

} // namespace qrv
