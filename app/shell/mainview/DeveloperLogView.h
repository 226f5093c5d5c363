// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace qrv {

class Clipboard;
class DeveloperLogStore;

// The developer log as selectable monospaced text, with copy and clear
// buttons; follows the store as entries arrive.
class DeveloperLogView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeveloperLogView)
public:
    DeveloperLogView(DeveloperLogStore& store, InterfaceLanguage language, Clipboard& clipboard,
                     QWidget* parent = nullptr);

    void copyAll();
    void clearAll();

    QPushButton* copyButton() const { return m_copy; }
    QPlainTextEdit* editor() const { return m_editor; }
    InterfaceLanguage language() const { return m_language; }

private:
    void reload();

    DeveloperLogStore& m_store;
    InterfaceLanguage m_language;
    Clipboard& m_clipboard;
    QPushButton* m_copy;
    QPushButton* m_clear;
    QPlainTextEdit* m_editor;
};

// Shows the one developer-log window (760 × 520, an ordinary window) in the
// given language, or brings a visible one forward keeping its language. A
// closed window is replaced by a new one at the next call. Its Copy writes
// to `clipboard`, the app's one (whose writes the paste sees first), which
// outlives the window.
QWidget* showDeveloperLogPanel(InterfaceLanguage language, Clipboard& clipboard);
// The current window, if any (visible or not).
QWidget* developerLogPanel();
// Closes the panel, if there is one, and forgets it.
void closeDeveloperLogPanel();

} // namespace qrv
