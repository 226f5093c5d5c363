// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

struct _XDisplay;

namespace qrv {

class XkbKeyText;

// The keyboard mapping of an X server as the key source reads it: the
// stored key code of each X keycode, the core modifier bits each keycode
// sets while held, which core bits belong to which stored modifier, which
// are lock bits (Caps Lock, Num Lock, Scroll Lock) that every grab must
// cover in each of their states, and the text a key types.
//
// It is read anew by refresh() whenever the server's keymap changes; stored
// key codes are cached per X keycode until then.
//
// Threading: the thread that owns the display it is attached to.
class X11KeyMapping final {
    Q_DISABLE_COPY_MOVE(X11KeyMapping)

public:
    // The stored modifier flags this mapping knows.
    static constexpr std::uint64_t kShift = 0x20000;
    static constexpr std::uint64_t kControl = 0x40000;
    static constexpr std::uint64_t kOption = 0x80000;
    static constexpr std::uint64_t kCommand = 0x100000;
    static constexpr std::uint64_t kCapsLock = 0x10000;
    static constexpr std::uint64_t kStoredModifiers = kShift | kControl | kOption | kCommand;

    static constexpr int kMinKeycode = 8;
    static constexpr int kMaxKeycode = 255;

    // The modifier flag a side-specific modifier key sets, by stored key
    // code; 0 for every other key.
    static std::uint64_t modifierBitOf(std::int64_t keyCode);
    // Whether a stored key code is a modifier key or Caps Lock: such keys
    // change flags rather than type.
    static bool isModifierKey(std::int64_t keyCode);
    // Every mask made of some of the bits of `bits`, the empty one included.
    static QList<unsigned int> subsetsOf(unsigned int bits);

    X11KeyMapping();
    ~X11KeyMapping();

    // Reads from `display` from now on; null forgets the display, the
    // cached key codes and the keymap.
    void attach(_XDisplay* display);
    // Reads the server's keymap and modifier map anew.
    void refresh();

    // Our key code for an X keycode, -1 for none; cached until the next refresh.
    std::int64_t storedKeyCode(int keycode);
    // The cached key code of an X keycode, nothing when it was not read yet.
    std::optional<std::int64_t> cachedKeyCode(int keycode) const;

    // The core modifier bits an X keycode sets while it is held.
    unsigned int coreBitsOf(int keycode) const;
    // The core bits whose every state is grabbed alike.
    unsigned int lockBits() const { return m_lockBits; }
    // The core modifier bits that the held X keycodes set, lock bits aside.
    unsigned int heldCoreModifiers(const QSet<int>& heldKeycodes) const;
    // The core modifier masks that a held set of stored modifier bits can
    // show (a modifier with two keys on different core bits gives several).
    QList<unsigned int> coreMasksFor(std::uint64_t flags) const;

    // Whether the keymap could be read, so that keys type text.
    bool hasText() const { return m_keyText != nullptr; }
    // The text an X keycode types under a core event state.
    QString text(int keycode, unsigned int coreState);

private:
    void refreshModifierMap();

    _XDisplay* m_display = nullptr;
    std::unique_ptr<XkbKeyText> m_keyText;
    QHash<int, std::int64_t> m_keyCodeCache;

    // The core modifier bits each X keycode sets while it is held, the bits
    // of each stored modifier, and the lock bits whose every state is grabbed.
    std::array<unsigned int, 256> m_coreBitsOfKeycode{};
    unsigned int m_shiftBits = 0;
    unsigned int m_controlBits = 0;
    unsigned int m_optionBits = 0;
    unsigned int m_commandBits = 0;
    unsigned int m_lockBits = 0;
};

} // namespace qrv
