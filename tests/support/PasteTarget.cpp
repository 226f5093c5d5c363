// SPDX-License-Identifier: MIT
#include "support/PasteTarget.h"

#include "support/TestUtil.h"

#include <QFile>
#include <QUuid>

namespace qrv::test {

PasteTarget::PasteTarget(bool ownClipboard, int pasteDelayMs)
{
    m_outputPath = testTempDir() + QStringLiteral("/paste-target-") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList args{QStringLiteral("--output"), m_outputPath};
    if (ownClipboard)
        args << QStringLiteral("--own-clipboard");
    if (pasteDelayMs > 0)
        args << QStringLiteral("--paste-delay") << QString::number(pasteDelayMs);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(binaryDir() + QStringLiteral("/tests/platform/qrv-paste-target"), args);
}

PasteTarget::~PasteTarget()
{
    kill();
}

bool PasteTarget::waitUntilActive()
{
    if (!m_process.waitForStarted())
        return false;
    const QString pid = QString::number(m_process.processId());
    return waitUntil([&] {
        if (QFile::exists(m_outputPath + QStringLiteral(".focus"))) {
            QByteArray active;
            runProgram(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
            const QString window = QString::fromLatin1(active.trimmed());
            QByteArray owner;
            runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}, &owner);
            // The window manager marks a window active as it hands it the
            // focus; keys go where the X server's focus is.
            if (owner.trimmed() == pid.toLatin1()) {
                m_windowId = window.toULongLong();
                if (hasFocus())
                    return true;
            }
        }
        // The window manager does not always focus a new window (it may
        // count it as stealing focus), or not at once: ask for it, as a
        // user's click would.
        QByteArray found;
        runProgram(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), pid}, &found);
        for (const QByteArray& window : found.trimmed().split('\n')) {
            if (!window.isEmpty())
                runProgram(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::fromLatin1(window)});
        }
        return false;
    });
}

bool PasteTarget::hasFocus() const
{
    if (m_windowId == 0 || !QFile::exists(m_outputPath + QStringLiteral(".focus")))
        return false;
    QByteArray focus;
    runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &focus);
    return focus.trimmed().toULongLong() == m_windowId;
}

QString PasteTarget::text() const
{
    QFile file(m_outputPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void PasteTarget::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace qrv::test
