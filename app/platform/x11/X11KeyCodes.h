// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

typedef struct _XDisplay Display;

// Translation between X11 keys and the stored key-code vocabulary
// (platform/KeyVocabulary.h).
//
// An X11 keycode is first read through its keysym in the first group and
// level, so Alt_R is the right Option key, Super_L the left Command key, and
// letters follow what the key is labelled in a Latin layout. A key whose
// keysym the table does not know (a Cyrillic letter in a layout without a
// Latin group, say) falls back to its position: X servers with evdev keycodes
// number keys as the kernel does, plus 8. Right Alt that a layout turns into
// ISO_Level3_Shift (AltGr) or Mode_switch still counts as the right Option key.
//
// The pure functions need no display; the two Display functions read the
// server's current keymap and may be called from whichever thread owns `display`.
namespace qrv::x11keys {

// Our key code for an X11 keysym, or nothing when the table has no such key.
// Upper-case Latin letters give the code of their key.
std::optional<qint64> keyCodeForKeysym(unsigned long keysym);

// Our key code for an evdev-numbered X11 keycode (kernel code + 8), by position.
std::optional<qint64> keyCodeForPositionalKeycode(unsigned int x11Keycode);

// The keysym that the table names for our key code; 0 (NoSymbol) when none.
unsigned long keysymForKeyCode(qint64 keyCode);

// The evdev-numbered X11 keycode of our key code's position, or nothing.
std::optional<unsigned int> positionalKeycodeForKeyCode(qint64 keyCode);

// Our key code for a keycode of `display`: by keysym, else by position.
std::optional<qint64> keyCodeForX11Keycode(Display* display, unsigned int x11Keycode);

// The keycode of `display` that produces our key code: the keycode of its
// keysym in the current keymap, else the positional keycode. Nothing when
// the code is unknown.
std::optional<unsigned int> x11KeycodeForKeyCode(Display* display, qint64 keyCode);

} // namespace qrv::x11keys
