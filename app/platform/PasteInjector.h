// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

namespace qrv {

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
    // The window that held the keyboard focus when postPaste() last sent the
    // shortcut: the one that will ask for the clipboard's content. Nothing
    // where the display does not say (or no window had the focus).
    virtual std::optional<quint64> lastPasteWindow() const { return std::nullopt; }
};

} // namespace qrv
