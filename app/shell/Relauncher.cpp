// SPDX-License-Identifier: MIT
#include "shell/Relauncher.h"

#include "shell/ShellLog.h"

#include "core/SettingsFile.h"

#include <QProcess>

namespace qrv {

Relauncher::Relauncher(QSettings& store, QString executablePath, qint64 processId, ProcessStarter start)
    : m_store(store), m_executablePath(std::move(executablePath)), m_processId(processId), m_start(std::move(start))
{
    if (!m_start) {
        m_start = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

void Relauncher::clearStaleFlag()
{
    if (m_store.value(kFlagKey, false).toBool()) {
        qCInfo(lcShell) << "a relaunch request of an earlier run was dropped";
        clearFlag();
    }
}

void Relauncher::clearFlag()
{
    m_store.setValue(kFlagKey, false);
    syncStore();
}

void Relauncher::syncStore()
{
    // The preferences file is written through its checked commit.
    if (auto* file = dynamic_cast<SettingsFile*>(&m_store))
        file->commit(QStringLiteral("settings.relaunch_flag"));
    else
        m_store.sync();
}

QString Relauncher::relaunchCommand(const QString& executablePath, qint64 processId)
{
    QString escaped = executablePath;
    escaped.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.1; done; exec '%2'").arg(processId).arg(escaped);
}

bool Relauncher::relaunchIfRequested()
{
    syncStore();
    if (!m_store.value(kFlagKey, false).toBool())
        return false;
    clearFlag(); // first, so a relaunched app does not relaunch again
    if (m_sessionEnding) {
        qCInfo(lcShell) << "no relaunch: the session is ending";
        return false;
    }
    // A failure to start is not retried: the app ends anyway.
    return m_start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), relaunchCommand(m_executablePath, m_processId)});
}

} // namespace qrv
