// SPDX-License-Identifier: MIT
#include "platform/x11/XkbKeyText.h"

#include <xkbcommon/xkbcommon.h>

namespace qrv {

namespace {

// The group and modifiers of a core event state (XkbGroupForCoreState and
// the core modifier byte); written out so no Xlib header is needed here.
constexpr unsigned int kCoreModifierBits = 0xFF;
constexpr int kCoreGroupShift = 13;
constexpr unsigned int kCoreGroupBits = 0x3;

} // namespace

XkbKeyText::XkbKeyText(xkb_keymap* keymap)
{
    if (!keymap)
        return;
    m_keymap = xkb_keymap_ref(keymap);
    m_state = xkb_state_new(m_keymap);
}

XkbKeyText::~XkbKeyText()
{
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
}

QString XkbKeyText::text(unsigned int keycode, unsigned int coreState)
{
    if (!m_state)
        return {};
    // libxkbcommon numbers the eight real modifiers as the core bits do.
    // Only the effective modifiers and layout decide the text, so the event's
    // modifiers go in as held ones and its group as the locked layout.
    const xkb_mod_mask_t modifiers = coreState & kCoreModifierBits;
    const auto group = static_cast<xkb_layout_index_t>((coreState >> kCoreGroupShift) & kCoreGroupBits);
    xkb_state_update_mask(m_state, modifiers, 0, 0, 0, 0, group);
    char buffer[64] = {};
    const int size = xkb_state_key_get_utf8(m_state, static_cast<xkb_keycode_t>(keycode), buffer, sizeof(buffer));
    if (size <= 0 || size >= int(sizeof(buffer)))
        return {};
    const QString text = QString::fromUtf8(buffer, size);
    // Control characters (Return, Tab, Escape, Backspace) are keys, not text.
    if (text.size() == 1 && (text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F))
        return {};
    return text;
}

} // namespace qrv
