// SPDX-License-Identifier: MIT
#include "support/TestUtil.h"
#include "support/Harness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace qrv::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QString testTempDir()
{
    // Never empty: a path built on it would land in "/".
    stopUnlessUnderHarness("test program");
    return qEnvironmentVariable(kTestTempVariable);
}

QString sourceDir()
{
    return qEnvironmentVariable("QRV_SOURCE_DIR");
}

QString binaryDir()
{
    return qEnvironmentVariable("QRV_BINARY_DIR");
}

int runProgram(const QString& program, const QStringList& args, QByteArray* out, const QByteArray& stdinData)
{
    QProcess process;
    process.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    if (!stdinData.isEmpty())
        process.write(stdinData);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace qrv::test
