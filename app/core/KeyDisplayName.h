// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QString>

namespace qrv {

struct KeyCombo;

// The name of a hotkey as a PC keyboard labels its keys, computed from the
// combination's key codes and modifier bits each time it is shown: Command
// is "Super", Option "Alt", Control "Ctrl"; a side-specific key reads "Right
// Alt" (ru "правый Alt", uk "правий Alt"). Modifiers come in the order
// Ctrl, Alt, Shift, Super, then the key: "Super+V", "Right Alt+Super".
//
// The stored display name is left as it is (stored hotkeys keep their
// format); only the name of an ordinary key is taken from it, since the key
// codes do not say what a key types. A stored name whose form is not
// recognised is shown as stored.
QString keyDisplayName(const KeyCombo& combo, InterfaceLanguage language);

// The same name as a label standing on its own (a button's title), which
// starts with a capital: "Правый Alt", while running text keeps the name as
// it reads inside a sentence ("нажмите правый Alt").
QString keyLabel(const KeyCombo& combo, InterfaceLanguage language);

} // namespace qrv
