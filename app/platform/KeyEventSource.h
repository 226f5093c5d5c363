// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

namespace qrv {

// The kind of a global key event, numbered as the stored hotkey vocabulary
// numbers them.
enum class KeyEventType : int {
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
};

// One key event of the whole session, in the stored hotkey vocabulary: key
// codes as KeyCombo stores them (61 is the right Option key, 9 is V, 53 is
// Escape) and modifier bits (Shift 0x20000, Control 0x40000, Option 0x80000,
// Command 0x100000, Caps Lock 0x10000).
struct KeyEvent {
    KeyEventType type = KeyEventType::KeyDown;
    // Stored-vocabulary key code; -1 for a key that has no code there.
    std::int64_t keyCode = -1;
    // Modifier bits held after this event, computed from the physical keys
    // that are down (not from the server's modifier state, which folds the
    // right Alt key into a level-3 shift on many layouts).
    std::uint64_t flags = 0;
    // A key-down of a key that was already down (keyboard auto-repeat).
    bool isAutoRepeat = false;
    // The text the key types in the current layout (key-down only; empty for
    // keys that type nothing).
    QString text;
    // The platform's own key number, for diagnostics.
    std::uint32_t nativeKeyCode = 0;
};

// A source of the session's key events.
//
// Contract:
// - The handler runs on the thread that called start() (the main thread),
//   once per event, in the order the keys were pressed.
// - Events of most keys are only observed: whatever the handler returns, the
//   focused application gets them too.
// - Key-downs of the keys named in setSwallowableKeys() (and every key-down
//   while setKeyboardSwallowable(true) is on) are held back until the handler
//   has answered: true swallows the key press (the focused application never
//   sees it, nor its release), false passes it on unchanged. Keep such
//   handlers quick: the keyboard is frozen until they return.
// - Modifier keys alone are never held back; their events always pass.
class KeyEventSource {
public:
    using Handler = std::function<bool(const KeyEvent&)>;

    virtual ~KeyEventSource() = default;

    // Starts observing; false when the session's key events cannot be read
    // (no X server, no XInput2). Starting a running source only replaces the handler.
    virtual bool start(Handler handler) = 0;
    // Stops observing and releases every hold on the keyboard.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The stored-vocabulary key codes whose presses may have to be swallowed.
    virtual void setSwallowableKeys(const QSet<std::int64_t>& keyCodes) = 0;
    // While on, every key press is held back for the handler (typed search
    // in a panel that must not take the focus).
    virtual void setKeyboardSwallowable(bool on) = 0;
};

} // namespace qrv
