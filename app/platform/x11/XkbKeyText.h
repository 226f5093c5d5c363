// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

struct xkb_keymap;
struct xkb_state;

namespace qrv {

// The text a key types under one keyboard state, read from a keymap with
// libxkbcommon.
//
// The state is given as an X core event state: the eight core modifier bits
// and the layout group in bits 13 and 14 (the X server puts the group there
// for a client that asks for it). Under "us,ru" the same key types "a" in
// group 0 and "ф" in group 1; a group past the keymap's last layout wraps
// around as the server wraps it. Keys that type a control character (Return,
// Tab, Escape, Backspace, Delete, Control combinations) give no text.
//
// Threading: one thread at a time (the state object is reused between calls).
class XkbKeyText final {
    Q_DISABLE_COPY_MOVE(XkbKeyText)

public:
    // Keeps its own reference to `keymap`. A null keymap, or one libxkbcommon
    // cannot make a state for, gives no text for any key.
    explicit XkbKeyText(xkb_keymap* keymap);
    ~XkbKeyText();

    // The text `keycode` (an X keycode) types under the core event state `coreState`.
    QString text(unsigned int keycode, unsigned int coreState);

private:
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

} // namespace qrv
