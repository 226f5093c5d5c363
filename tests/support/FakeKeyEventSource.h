// SPDX-License-Identifier: MIT
#pragma once

// A key source the test presses keys on: each press runs the handler at once
// and says whether the key would have been swallowed, under the same rule as
// the real source (only swallowable keys with exactly their modifiers, or
// any key alone or with Shift while the whole keyboard is held, and never a
// modifier key alone).

#include "platform/KeyEventSource.h"
#include "platform/KeyVocabulary.h"

namespace qrv::test {

class FakeKeyEventSource final : public KeyEventSource {
public:
    bool start(Handler handler) override
    {
        if (refuseStart)
            return false;
        m_handler = std::move(handler);
        ++starts;
        return true;
    }
    void stop() override
    {
        m_handler = {};
        swallowable.clear();
        keyboardSwallowable = false;
    }
    bool isRunning() const override { return static_cast<bool>(m_handler); }
    void setSwallowableKeys(const QList<SwallowableKey>& keys) override { swallowable = keys; }
    void setKeyboardSwallowable(bool on) override { keyboardSwallowable = on; }

    // What happened to one event.
    struct Outcome {
        bool handled = false;   // the handler's answer
        bool swallowed = false; // the focused application never sees it
    };

    Outcome send(KeyEvent event)
    {
        if (!m_handler)
            return {};
        event.hold = isHeld(event) ? KeyHold::heldForAnswer : KeyHold::observedOnly;
        const bool handled = m_handler(event);
        return {handled, handled && event.hold == KeyHold::heldForAnswer};
    }

    bool isHeld(const KeyEvent& event) const
    {
        if (event.type != KeyEventType::KeyDown || vk::modifierFlagForKeyCode(event.keyCode))
            return false;
        const std::uint64_t modifiers = event.flags & vk::kAllModifierFlags;
        if (keyboardSwallowable && (modifiers & ~vk::kShiftFlag) == 0)
            return true;
        return swallowable.contains(SwallowableKey{event.keyCode, modifiers});
    }

    bool isSwallowable(std::int64_t keyCode, std::uint64_t modifiers = 0) const
    {
        return swallowable.contains(SwallowableKey{keyCode, modifiers});
    }

    // A modifier key going down or up, with the flags of all held modifier
    // keys after it, as the real source computes them.
    Outcome modifierDown(std::int64_t keyCode)
    {
        m_held.insert(keyCode);
        return send({KeyEventType::FlagsChanged, keyCode, heldFlags(), false, {}, 0});
    }
    Outcome modifierUp(std::int64_t keyCode)
    {
        m_held.remove(keyCode);
        return send({KeyEventType::FlagsChanged, keyCode, heldFlags(), false, {}, 0});
    }
    Outcome keyDown(std::int64_t keyCode, bool autoRepeat = false)
    {
        return send({KeyEventType::KeyDown, keyCode, heldFlags(), autoRepeat, {}, 0});
    }
    Outcome keyUp(std::int64_t keyCode) { return send({KeyEventType::KeyUp, keyCode, heldFlags(), false, {}, 0}); }

    std::uint64_t heldFlags() const
    {
        std::uint64_t flags = 0;
        for (const auto key : m_held)
            flags |= vk::modifierFlagForKeyCode(key).value_or(0);
        return flags;
    }

    QList<SwallowableKey> swallowable;
    bool keyboardSwallowable = false;
    bool refuseStart = false;
    int starts = 0;

private:
    Handler m_handler;
    QSet<std::int64_t> m_held;
};

} // namespace qrv::test
