// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

namespace qrv {

// What a paste shortcut meant for one window came to.
enum class PasteKeystroke {
    sent,
    unavailable,    // no synthetic input on this display: nothing was sent
    focusElsewhere, // the keyboard focus was not in that window: nothing was sent
};

// Types the paste shortcut into whatever window has the keyboard focus.
//
// Contract: postPaste() releases the modifier keys the user still holds (so
// the shortcut is not read as, say, Ctrl+Alt+V), then presses and releases
// the paste shortcut once. It returns false, and sends nothing, when
// synthetic input cannot be sent on this display. Main thread only.
class PasteInjector {
public:
    virtual ~PasteInjector() = default;
    virtual bool canInject() const = 0;
    virtual bool postPaste() = 0;
    // postPaste(), but only into `window` (a top-level window): the shortcut
    // is sent only while the keyboard focus is in that window or one inside
    // it, checked as it is sent; otherwise nothing is sent. Where focus
    // cannot be told, the shortcut is sent as postPaste() sends it.
    virtual PasteKeystroke postPasteInto(quint64 window)
    {
        Q_UNUSED(window);
        return postPaste() ? PasteKeystroke::sent : PasteKeystroke::unavailable;
    }
    // The window that held the keyboard focus when postPaste() last sent the
    // shortcut: the one that will ask for the clipboard's content. Nothing
    // where the display does not say (or no window had the focus).
    virtual std::optional<quint64> lastPasteWindow() const { return std::nullopt; }
};

} // namespace qrv
