// SPDX-License-Identifier: MIT
#pragma once

// A key source the test presses keys on: each press runs the handler at once
// and says whether the key would have been swallowed, under the same rule as
// the real source (only swallowable keys, or any key while the whole
// keyboard is held, and never a modifier key alone).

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
    void setSwallowableKeys(const QSet<std::int64_t>& keyCodes) override { swallowable = keyCodes; }
    void setKeyboardSwallowable(bool on) override { keyboardSwallowable = on; }

    // What happened to one event.
    struct Outcome {
        bool handled = false;   // the handler's answer
        bool swallowed = false; // the focused application never sees it
    };

    Outcome send(const KeyEvent& event)
    {
        if (!m_handler)
            return {};
        const bool handled = m_handler(event);
        const bool holdable = event.type == KeyEventType::KeyDown &&
                              !vk::modifierFlagForKeyCode(event.keyCode) &&
                              (keyboardSwallowable || swallowable.contains(event.keyCode));
        return {handled, handled && holdable};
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

    QSet<std::int64_t> swallowable;
    bool keyboardSwallowable = false;
    bool refuseStart = false;
    int starts = 0;

private:
    Handler m_handler;
    QSet<std::int64_t> m_held;
};

} // namespace qrv::test
