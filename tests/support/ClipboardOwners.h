// SPDX-License-Identifier: MIT
#pragma once

// Header-only helpers for the tests of what a paste puts back on the
// clipboard: other applications that own it the way real ones do, and a
// look at the clipboard as another application sees it.

#include "support/TestUtil.h"

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdint>

namespace qrv::test {

// A photo-like picture (smooth colours under fine noise, so that it
// compresses no better than a photo): the same one for the same size and
// seed, in the owner program and in the test that checks what came back.
inline QImage photoLikeImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = seed | 1u;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state & 0x3f) - 32;
            const auto channel = [noise](int base) { return quint32(qBound(0, base + noise, 255)); };
            line[x] = 0xff000000u | channel(x * 255 / width) << 16 | channel(y * 255 / height) << 8
                      | channel((x + y) * 255 / (width + height));
        }
    }
    return image;
}

// The text the slow owner sends: numbered lines, `bytes` long.
inline QByteArray slowOwnerText(int bytes)
{
    QByteArray text;
    text.reserve(bytes + 64);
    for (int line = 0; text.size() < bytes; ++line)
        text += "line " + QByteArray::number(line) + " of the text a slow editor sends\n";
    text.truncate(bytes);
    return text;
}

// The name of the slow owner's format of its own, as an office program
// offers its drawing beside the text.
inline const char* slowOwnerPrivateFormat()
{
    return "application/x-qrv-drawing";
}

// A test program that owns the clipboard until the test ends; it prints
// "owner" once the clipboard is its own.
class ClipboardOwnerProcess final {
public:
    ClipboardOwnerProcess(const QString& program, const QStringList& args)
    {
        m_process.start(binaryDir() + QStringLiteral("/tests/platform/") + program, args);
        m_owns = waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; })
                 && m_process.readLine().trimmed() == "owner";
    }
    ~ClipboardOwnerProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ClipboardOwnerProcess(const ClipboardOwnerProcess&) = delete;
    ClipboardOwnerProcess& operator=(const ClipboardOwnerProcess&) = delete;
    bool ownsTheClipboard() const { return m_owns; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Whether the program has printed `line` since it took the clipboard.
    bool hasSaid(const QByteArray& line) { return said().contains(line); }
    // What the program has printed since it took the clipboard, line by line.
    const QList<QByteArray>& said()
    {
        while (m_process.canReadLine())
            m_said.append(m_process.readLine().trimmed());
        return m_said;
    }

private:
    QProcess m_process;
    bool m_owns = false;
    QList<QByteArray> m_said;
};

// qrv-clipboard-owner: a Qt application that copied something, as a
// screenshot tool, a browser or a file manager does. Qt offers each content
// in every encoding it knows and encodes it only when asked.
inline QStringList imageOwnerArgs(int width, int height, quint32 seed)
{
    return {QStringLiteral("image"), QString::number(width), QString::number(height), QString::number(seed)};
}

// ...a picture offered as PNG only, whose encoding keeps the owner busy
// `encodeMs` for each request of it, every other request waiting.
inline QStringList slowImageOwnerArgs(int width, int height, quint32 seed, int encodeMs)
{
    return {QStringLiteral("slow-image"), QString::number(width), QString::number(height), QString::number(seed),
            QString::number(encodeMs)};
}

// qrv-slow-clipboard-owner: an owner that sends its text in pieces of
// `piece` bytes, one every `intervalMs`.
inline QStringList slowOwnerArgs(int bytes, int piece, int intervalMs)
{
    return {QString::number(bytes), QString::number(piece), QString::number(intervalMs)};
}

// ...that also offers a format of its own of `privateBytes`, sent the same
// way, whose transfer announces `announcedBytes`.
inline QStringList slowOwnerArgs(int bytes, int piece, int intervalMs, int privateBytes, long announcedBytes)
{
    return slowOwnerArgs(bytes, piece, intervalMs)
           + QStringList{QString::number(privateBytes), QString::number(announcedBytes)};
}

// qrv-restless-clipboard-owner: an owner of `text` that takes the clipboard
// over again every `retakeMs` and answers each request `answerDelayMs` late.
inline QStringList restlessOwnerArgs(const QString& text, int retakeMs, int answerDelayMs)
{
    return {text, QString::number(retakeMs), QString::number(answerDelayMs)};
}

// ...that answers each request `afterClaimMs` after its next take-over, so
// that the clipboard has changed hands again before any answer comes.
inline QStringList restlessOwnerAnsweringAfterItsNextClaimArgs(const QString& text, int retakeMs, int afterClaimMs)
{
    return {text, QString::number(retakeMs), QStringLiteral("claim+") + QString::number(afterClaimMs)};
}

// The clipboard's data for `target` as another application gets it (xclip),
// with the event loop running meanwhile: the owner may be this process.
inline QByteArray clipboardAsAnotherAppSees(const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-o"), QStringLiteral("-t"), target});
    QByteArray out;
    waitUntil([&] {
        out += xclip.readAllStandardOutput();
        return xclip.state() == QProcess::NotRunning;
    });
    out += xclip.readAllStandardOutput();
    return out;
}

// A clipboard manager of the desktop, started by the test like any
// neighbour with the test's own home: nothing when its program is absent.
class ClipboardManagerProcess final {
public:
    explicit ClipboardManagerProcess(const QString& program) : m_program(program)
    {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {});
        m_started = m_process.waitForStarted();
    }
    ~ClipboardManagerProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ClipboardManagerProcess(const ClipboardManagerProcess&) = delete;
    ClipboardManagerProcess& operator=(const ClipboardManagerProcess&) = delete;
    bool installed() const { return !QStandardPaths::findExecutable(m_program).isEmpty(); }
    // Whether it is up and watching the clipboard, within a bound.
    bool watching()
    {
        if (!m_started)
            return false;
        if (m_program != QLatin1String("copyq")) {
            // Parcellite says nothing: its window on the display is its sign.
            return waitUntil([&] {
                       QByteArray found;
                       test::runProgram(QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--classname"), m_program}, &found);
                       return !found.trimmed().isEmpty() || m_process.state() == QProcess::NotRunning;
                   })
                   && m_process.state() == QProcess::Running;
        }
        return waitUntil([&] {
                   QByteArray answer;
                   test::runProgram(QStringLiteral("copyq"), {QStringLiteral("eval"), QStringLiteral("monitoring()")},
                                    &answer);
                   return answer.trimmed() == "true" || m_process.state() == QProcess::NotRunning;
               })
               && m_process.state() == QProcess::Running;
    }

private:
    QString m_program;
    QProcess m_process;
    bool m_started = false;
};

} // namespace qrv::test
