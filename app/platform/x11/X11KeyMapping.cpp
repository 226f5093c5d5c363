// SPDX-License-Identifier: MIT
#include "platform/x11/X11KeyMapping.h"

#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/XkbKeyText.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace qrv {

namespace {

constexpr std::int64_t kCapsLockKeyCode = 57;

} // namespace

std::uint64_t X11KeyMapping::modifierBitOf(std::int64_t keyCode)
{
    switch (keyCode) {
    case 54:
    case 55:
        return kCommand;
    case 56:
    case 60:
        return kShift;
    case 58:
    case 61:
        return kOption;
    case 59:
    case 62:
        return kControl;
    default:
        return 0;
    }
}

bool X11KeyMapping::isModifierKey(std::int64_t keyCode)
{
    return modifierBitOf(keyCode) != 0 || keyCode == kCapsLockKeyCode;
}

QList<unsigned int> X11KeyMapping::subsetsOf(unsigned int bits)
{
    QList<unsigned int> subsets{0};
    for (unsigned int bit = 1; bit <= 0x80; bit <<= 1) {
        if (!(bits & bit))
            continue;
        const qsizetype count = subsets.size();
        for (qsizetype i = 0; i < count; ++i)
            subsets.append(subsets[i] | bit);
    }
    return subsets;
}

X11KeyMapping::X11KeyMapping() = default;

X11KeyMapping::~X11KeyMapping() = default;

void X11KeyMapping::attach(Display* display)
{
    m_display = display;
    m_keyText.reset();
    m_keyCodeCache.clear();
}

void X11KeyMapping::refresh()
{
    m_keyCodeCache.clear();
    m_keyText.reset();
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xcb_connection_t* connection = XGetXCBConnection(m_display);
    if (context && connection) {
        const std::int32_t deviceId = xkb_x11_get_core_keyboard_device_id(connection);
        xkb_keymap* keymap = deviceId >= 0 ? xkb_x11_keymap_new_from_device(context, connection, deviceId,
                                                                            XKB_KEYMAP_COMPILE_NO_FLAGS)
                                           : nullptr;
        if (keymap) {
            m_keyText = std::make_unique<XkbKeyText>(keymap);
            xkb_keymap_unref(keymap);
        }
    }
    if (context)
        xkb_context_unref(context); // a keymap keeps its context alive
    refreshModifierMap();
}

void X11KeyMapping::refreshModifierMap()
{
    m_coreBitsOfKeycode.fill(0);
    m_shiftBits = m_controlBits = m_optionBits = m_commandBits = 0;
    m_lockBits = LockMask;
    XModifierKeymap* map = XGetModifierMapping(m_display);
    if (!map)
        return;
    for (int index = 0; index < 8; ++index) {
        for (int slot = 0; slot < map->max_keypermod; ++slot) {
            const int keycode = map->modifiermap[index * map->max_keypermod + slot];
            if (keycode < kMinKeycode || keycode > kMaxKeycode)
                continue;
            const unsigned int bit = 1u << index;
            m_coreBitsOfKeycode[size_t(keycode)] |= bit;
            // Num Lock and Scroll Lock lock a core bit; every state of theirs
            // is grabbed alike.
            const KeySym keysym = XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(keycode), 0, 0);
            if (keysym == XK_Num_Lock || keysym == XK_Scroll_Lock) {
                m_lockBits |= bit;
                continue;
            }
            switch (modifierBitOf(storedKeyCode(keycode))) {
            case kShift:
                m_shiftBits |= bit;
                break;
            case kControl:
                m_controlBits |= bit;
                break;
            case kOption:
                m_optionBits |= bit;
                break;
            case kCommand:
                m_commandBits |= bit;
                break;
            default:
                break;
            }
        }
    }
    XFreeModifiermap(map);
    // A bit shared with a modifier is no lock bit.
    m_lockBits &= ~(m_shiftBits | m_controlBits | m_optionBits | m_commandBits) | LockMask;
}

std::int64_t X11KeyMapping::storedKeyCode(int keycode)
{
    const auto cached = m_keyCodeCache.constFind(keycode);
    if (cached != m_keyCodeCache.cend())
        return *cached;
    const std::int64_t code =
        m_display ? x11keys::keyCodeForX11Keycode(m_display, static_cast<unsigned int>(keycode)).value_or(-1) : -1;
    m_keyCodeCache.insert(keycode, code);
    return code;
}

std::optional<std::int64_t> X11KeyMapping::cachedKeyCode(int keycode) const
{
    const auto cached = m_keyCodeCache.constFind(keycode);
    if (cached == m_keyCodeCache.cend())
        return std::nullopt;
    return *cached;
}

unsigned int X11KeyMapping::coreBitsOf(int keycode) const
{
    if (keycode < kMinKeycode || keycode > kMaxKeycode)
        return 0;
    return m_coreBitsOfKeycode[size_t(keycode)];
}

unsigned int X11KeyMapping::heldCoreModifiers(const QSet<int>& heldKeycodes) const
{
    unsigned int mask = 0;
    for (int keycode : heldKeycodes)
        mask |= coreBitsOf(keycode);
    return mask & ~m_lockBits;
}

QList<unsigned int> X11KeyMapping::coreMasksFor(std::uint64_t flags) const
{
    QList<unsigned int> masks{0};
    const std::pair<std::uint64_t, unsigned int> modifiers[] = {{kShift, m_shiftBits},
                                                                {kControl, m_controlBits},
                                                                {kOption, m_optionBits},
                                                                {kCommand, m_commandBits}};
    for (const auto& [flag, bits] : modifiers) {
        if (!(flags & flag))
            continue;
        // Any non-empty choice of the modifier's bits: left Alt on Mod1 and
        // a right Alt that the layout puts on Mod5 are both Option.
        QList<unsigned int> choices = subsetsOf(bits);
        choices.removeAll(0u);
        QList<unsigned int> combined;
        for (unsigned int mask : std::as_const(masks)) {
            for (unsigned int choice : std::as_const(choices))
                combined.append(mask | choice);
        }
        masks = combined; // empty when no key gives this modifier
    }
    return masks;
}

QString X11KeyMapping::text(int keycode, unsigned int coreState)
{
    if (!m_keyText)
        return {};
    return m_keyText->text(static_cast<unsigned int>(keycode), coreState);
}

} // namespace qrv
