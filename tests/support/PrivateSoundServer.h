// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

#include <unistd.h>

namespace qrv::test {

// A PulseAudio daemon of the test's own, with a null sink and (unless asked
// otherwise) a silent microphone, its default input, that the test may kill
// or stop: PULSE_SERVER points at it while the object lives. Without the
// microphone the null sink's monitor is all the daemon has to record from,
// as on a desktop with nothing plugged in but speakers. A daemon
// stopped with SIGSTOP (a hung server: it accepts connections and answers
// nothing) is resumed again whenever the object goes, so no test leaves a
// frozen process behind, whatever way it ends.
class PrivateSoundServer {
public:
    enum class Inputs { microphone, monitorOnly };

    explicit PrivateSoundServer(const QString& name = QStringLiteral("private-pulse"),
                                Inputs inputs = Inputs::microphone)
    {
        const QString runtime = runtimeFolder(name);
        QDir().mkpath(runtime);
        m_socket = socketPath(name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
        // The test's own daemon already holds the session bus name; this one
        // runs without a bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral("pulseaudio"));
        QStringList arguments{QStringLiteral("-n"),
                              QStringLiteral("--daemonize=no"),
                              QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("-L"),
                              QStringLiteral("module-native-protocol-unix socket=") + m_socket,
                              QStringLiteral("-L"),
                              QStringLiteral("module-null-sink sink_name=qrv_null_sink")};
        if (inputs == Inputs::microphone)
            arguments << QStringLiteral("-L")
                      << QStringLiteral("module-null-source source_name=qrv_private_microphone");
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A session of its own: a stopped process whose process group loses
        // its last link to the session (the shell or runner above the tests
        // exits) is sent SIGHUP and SIGCONT by the kernel, which would end a
        // hang the test is still holding.
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start();
        m_previousServer = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toUtf8());
        m_ready = m_process.waitForStarted() && waitUntil([] {
                      QByteArray out;
                      return runProgram(QStringLiteral("pactl"), {QStringLiteral("info")}, &out) == 0;
                  });
    }
    ~PrivateSoundServer()
    {
        resume();
        kill();
        if (m_previousServer.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_previousServer);
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // The runtime folder of the daemon called `name`, and the socket it
    // listens on there: a test may point PULSE_SERVER at it before the
    // daemon starts, as at a sound server that is not running yet.
    static QString runtimeFolder(const QString& name) { return testTempDir() + QLatin1Char('/') + name; }
    static QString socketPath(const QString& name) { return runtimeFolder(name) + QStringLiteral("/native"); }

    bool isReady() const { return m_ready; }
    // How many record streams (source outputs) and playback streams (sink
    // inputs) the daemon has open; -1 when it could not be asked (it hangs,
    // or is gone).
    static int recordStreams() { return listed(QStringLiteral("source-outputs")); }
    static int playbackStreams() { return listed(QStringLiteral("sink-inputs")); }
    // Clients that have connected to the daemon and wait for it to take the
    // connection (while it hangs): the backlog of its listening socket, or
    // -1 when it could not be read.
    int connectionsWaiting() const
    {
        QByteArray out;
        if (runProgram(QStringLiteral("ss"), {QStringLiteral("-xlH"), QStringLiteral("src"), m_socket}, &out) != 0)
            return -1;
        const QList<QByteArray> columns = out.simplified().split(' ');
        bool ok = false;
        const int backlog = columns.size() > 2 ? columns[2].toInt(&ok) : -1;
        return ok ? backlog : -1;
    }
    void kill()
    {
        resume();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Freezes the daemon (SIGSTOP) until resume() or the end of the object.
    bool hang()
    {
        if (m_process.state() != QProcess::Running || ::kill(pid_t(m_process.processId()), SIGSTOP) != 0)
            return false;
        m_stopped = true;
        return true;
    }
    void resume()
    {
        if (m_stopped && m_process.state() == QProcess::Running)
            ::kill(pid_t(m_process.processId()), SIGCONT);
        m_stopped = false;
    }

private:
    static int listed(const QString& what)
    {
        QByteArray out;
        if (runProgram(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), what}, &out) != 0)
            return -1;
        return int(out.count('\n'));
    }

    QProcess m_process;
    QString m_socket;
    QByteArray m_previousServer;
    bool m_ready = false;
    bool m_stopped = false;
};

} // namespace qrv::test
