// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace qrv::test {

// The qrv-paste-target program (one focused text field) running on the
// test's display; text() reads what the field holds now.
class PasteTarget final {
public:
    // With `pasteDelayMs` the field handles Ctrl+V that much later (a busy
    // editor), fetching the clipboard's text only then.
    explicit PasteTarget(bool ownClipboard = false, int pasteDelayMs = 0);
    ~PasteTarget();
    PasteTarget(const PasteTarget&) = delete;
    PasteTarget& operator=(const PasteTarget&) = delete;

    // Waits until its window is mapped, active and holds the X keyboard
    // focus, with the field focused inside it; false when it never was.
    bool waitUntilActive();
    // Whether typed keys reach the field now: the window holds the X input
    // focus and the field has the focus within it.
    bool hasFocus() const;
    QString text() const;
    qint64 pid() const { return m_process.processId(); }
    quint64 windowId() const { return m_windowId; }
    void kill();

private:
    QProcess m_process;
    QString m_outputPath;
    quint64 m_windowId = 0;
};

} // namespace qrv::test
