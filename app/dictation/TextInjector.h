// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QMimeData;

namespace qrv {

class Clipboard;
class Clock;
class PasteInjector;

// What happened to a text handed to the injector.
enum class PasteOutcome {
    Pasted,        // the paste shortcut was sent; the user's clipboard is back afterwards
    CopiedInstead, // no synthetic input here: the text was left on the clipboard
    Failed,        // the clipboard would not take the text; nothing was pasted or copied
    NothingToDo,   // empty text
};

// Pastes a text into the focused window through the clipboard: it keeps a
// copy of everything the clipboard offers (every format of its current
// owner), puts the text there as the rich-paste writer says, sends the paste
// shortcut, and after `restoreDelay` puts the user's content back, but only
// while the clipboard still holds our text: something the user copied in the
// meantime is left alone. Until then we stay the clipboard's owner, so the
// target can fetch the text (X11 serves the clipboard lazily from its owner).
class TextInjector final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextInjector)
public:
    static constexpr std::chrono::milliseconds kRestoreDelay{500};

    TextInjector(Clipboard& clipboard, PasteInjector& injector, Clock& clock, QObject* parent = nullptr);

    void insert(const QString& text, MarkdownFormattingMode mode, std::function<void(PasteOutcome)> done);

    // A deep copy of every format the data offers.
    static QMimeData* snapshot(const QMimeData* data);

    // Whether synthetic input can be sent on this display.
    bool canPaste() const;

signals:
    // The clipboard was not restored because it no longer held our text.
    void restoreSkipped();

private:
    Clipboard& m_clipboard;
    PasteInjector& m_injector;
    Clock& m_clock;
};

} // namespace qrv
