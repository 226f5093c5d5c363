// SPDX-License-Identifier: MIT
#pragma once

// Header-only helpers for the tests of a paste past a clipboard owner that
// has stopped answering.

#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace qrv::test {

// The qrv-hung-clipboard-owner program on the test's display: an
// application that owns the clipboard and has stopped answering. It names
// its formats and never sends their data; given a text, it still gives that.
class HungClipboardOwner final {
public:
    explicit HungClipboardOwner(const QString& textItGives = {})
    {
        QStringList args;
        if (!textItGives.isEmpty())
            args << textItGives;
        m_process.start(binaryDir() + QStringLiteral("/tests/platform/qrv-hung-clipboard-owner"), args);
        m_owns = waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; })
                 && m_process.readLine().trimmed() == "owner";
    }
    ~HungClipboardOwner()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    HungClipboardOwner(const HungClipboardOwner&) = delete;
    HungClipboardOwner& operator=(const HungClipboardOwner&) = delete;
    bool ownsTheClipboard() const { return m_owns; }

private:
    QProcess m_process;
    bool m_owns = false;
};

// The longest time the main thread's event loop went without turning, seen
// by a timer that fires every few milliseconds. A busy machine stretches
// every turn: a test that bounds it keeps the bound far above a turn's usual
// few milliseconds (work done on the loop itself, such as reading a large
// image there, takes far longer), and otherwise decides on the order of
// events.
class LoopStallMeter final {
public:
    LoopStallMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_sinceLastTurn.restart()); });
        m_sinceLastTurn.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLastTurn;
    qint64 m_longest = 0;
};

} // namespace qrv::test
