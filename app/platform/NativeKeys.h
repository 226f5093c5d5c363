// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Keys of the window system's own key events (as a toolkit key event reports
// them) in the stored key-code vocabulary (KeyVocabulary.h), for the
// settings window's shortcut recorder. On X11 the native virtual key is the
// keysym and the native scan code the X keycode.
namespace qrv::nativekeys {

// Our key code: by the keysym first, so Alt_R (or the AltGr that a layout
// makes of it) is the right Option key, else by the key's position, so a
// letter key of a Cyrillic layout still names its key. Nothing for a key
// the vocabulary does not know.
std::optional<qint64> keyCodeForNativeKey(quint32 nativeVirtualKey, quint32 nativeScanCode);

// The name on the key of a US keyboard: "D", "1", "F5", "Space", "Return",
// "Escape"; empty for a code the vocabulary does not know.
QString keyName(qint64 keyCode);

} // namespace qrv::nativekeys
