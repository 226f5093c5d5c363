// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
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

// Whether the focused application waits for the handler's answer to a key
// press (a held press: true swallows it) or gets it whatever the answer (an
// observed event).
enum class KeyHold {
    heldForAnswer,
    observedOnly,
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
    // The text the key types (key-down only; empty for keys that type
    // nothing): for a held press, in the layout and with the modifiers the
    // press itself carries; for an observed one, in the layout current when
    // it is read.
    QString text;
    // The platform's own key number, for diagnostics.
    std::uint32_t nativeKeyCode = 0;
    // Whether the handler's answer decides where the press goes.
    KeyHold hold = KeyHold::heldForAnswer;
};

// A key whose presses may have to be swallowed, held back only while exactly
// these modifiers are down (Caps Lock and Num Lock in any state).
struct SwallowableKey {
    std::int64_t keyCode = -1;
    // Modifier bits as in KeyEvent::flags (Shift, Control, Option, Command).
    std::uint64_t modifiers = 0;

    friend bool operator==(const SwallowableKey&, const SwallowableKey&) = default;
};

// A source of the session's key events.
//
// Contract:
// - The handler runs on the thread that called start() (the main thread),
//   once per event, in the order the keys were pressed.
// - Events of most keys are only observed: whatever the handler returns, the
//   focused application gets them too.
// - Key-downs of the keys named in setSwallowableKeys() with exactly their
//   modifiers (and, while setKeyboardSwallowable(true) is on, every key-down
//   alone or with Shift) are held back until the handler has answered: true
//   swallows the key press (the focused application never sees it, nor its
//   release), false passes it on unchanged. Such events come with
//   KeyHold::heldForAnswer, all others with KeyHold::observedOnly. Keep such
//   handlers quick: the keyboard is frozen until they return, and a press
//   left unanswered for about 150 ms goes on to the focused application
//   whatever the answer is.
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

    // The keys (with their modifiers) whose presses may have to be swallowed.
    virtual void setSwallowableKeys(const QList<SwallowableKey>& keys) = 0;
    // While on, every key press alone or with Shift is held back for the
    // handler (typed search in a panel that must not take the focus);
    // presses with Control, Option or Command are never held back for it.
    virtual void setKeyboardSwallowable(bool on) = 0;
};

} // namespace qrv
