// SPDX-License-Identifier: MIT
// X11 keys against the stored key-code vocabulary, read through the real
// keymap of a virtual X server.
#include "platform/x11/X11KeyCodes.h"
#include "platform/KeyVocabulary.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace qrv;

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay()
{
    return DisplayPtr(XOpenDisplay(nullptr));
}

struct KeyRow {
    const char* name;
    unsigned long keysym;
    qint64 code;
};

const KeyRow kServerKeys[] = {
    {"Alt_R is the right Option key", XK_Alt_R, vk::kRightOption},
    {"Alt_L is the left Option key", XK_Alt_L, vk::kLeftOption},
    {"Super_L is the left Command key", XK_Super_L, vk::kLeftCommand},
    {"Super_R is the right Command key", XK_Super_R, vk::kRightCommand},
    {"Shift_L", XK_Shift_L, vk::kLeftShift},
    {"Shift_R", XK_Shift_R, vk::kRightShift},
    {"Control_L", XK_Control_L, vk::kLeftControl},
    {"Control_R", XK_Control_R, vk::kRightControl},
    {"v", XK_v, vk::kV},
    {"a", XK_a, vk::kA},
    {"q", XK_q, 12},
    {"m", XK_m, 46},
    {"Escape", XK_Escape, vk::kEscape},
    {"space", XK_space, vk::kSpace},
    {"F1", XK_F1, 122},
};

TEST(X11KeyCodes, KeysOfTheServerKeymapMapToTheirStoredCodesAndBack)
{
    DisplayPtr display = openDisplay();
    ASSERT_TRUE(display) << "no X display";
    for (const KeyRow& row : kServerKeys) {
        const KeyCode keycode = XKeysymToKeycode(display.get(), row.keysym);
        ASSERT_NE(keycode, 0) << row.name << ": not in the server's keymap";
        EXPECT_EQ(x11keys::keyCodeForX11Keycode(display.get(), keycode), row.code) << row.name;
        EXPECT_EQ(x11keys::x11KeycodeForKeyCode(display.get(), row.code), static_cast<unsigned int>(keycode))
            << row.name;
        // The server numbers keys as the kernel does, so the position agrees.
        EXPECT_EQ(x11keys::keyCodeForPositionalKeycode(keycode), row.code) << row.name;
    }
}

TEST(X11KeyCodes, ACyrillicOnlyLayoutFallsBackToKeyPositions)
{
    ASSERT_EQ(test::runProgram(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("ru")}), 0);
    DisplayPtr display = openDisplay();
    ASSERT_TRUE(display);
    const KeyCode em = XKeysymToKeycode(display.get(), XK_Cyrillic_em);
    ASSERT_NE(em, 0);
    // Cyrillic "м" sits on the V key: Cmd+V stays Cmd+V in a Russian layout.
    EXPECT_EQ(x11keys::keyCodeForX11Keycode(display.get(), em), vk::kV);
    EXPECT_EQ(XKeysymToKeycode(display.get(), XK_v), 0) << "the layout must have no Latin v";
    EXPECT_EQ(x11keys::x11KeycodeForKeyCode(display.get(), vk::kV), static_cast<unsigned int>(em));
    // Modifiers are still found by their keysyms.
    EXPECT_EQ(x11keys::keyCodeForX11Keycode(display.get(), XKeysymToKeycode(display.get(), XK_Alt_R)),
              vk::kRightOption);
}

TEST(X11KeyCodes, RightAltAsAltGrStillCountsAsTheRightOptionKey)
{
    ASSERT_EQ(test::runProgram(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("de")}), 0);
    DisplayPtr display = openDisplay();
    ASSERT_TRUE(display);
    // The physical right Alt key now types ISO_Level3_Shift (AltGr).
    const unsigned int rightAlt = *x11keys::positionalKeycodeForKeyCode(vk::kRightOption);
    ASSERT_EQ(XkbKeycodeToKeysym(display.get(), static_cast<KeyCode>(rightAlt), 0, 0),
              static_cast<KeySym>(XK_ISO_Level3_Shift));
    EXPECT_EQ(x11keys::keyCodeForX11Keycode(display.get(), rightAlt), vk::kRightOption);
    // Without an Alt_R keysym the grab goes to that physical key, not to a
    // virtual keycode that also carries ISO_Level3_Shift.
    ASSERT_EQ(XKeysymToKeycode(display.get(), XK_Alt_R), 0);
    EXPECT_EQ(x11keys::x11KeycodeForKeyCode(display.get(), vk::kRightOption), rightAlt);
}

TEST(X11KeyCodes, PureTableLookups)
{
    struct Row {
        const char* what;
        unsigned long keysym;
        std::optional<qint64> code;
    };
    const Row rows[] = {
        {"upper-case letter gives its key", XK_V, vk::kV},
        {"Meta_R shares the right Option key", XK_Meta_R, vk::kRightOption},
        {"Mode_switch counts as right Option", XK_Mode_switch, vk::kRightOption},
        {"Caps Lock has its own code", XK_Caps_Lock, vk::kCapsLock},
        {"a Cyrillic letter is unknown", XK_Cyrillic_em, std::nullopt},
        {"NoSymbol is unknown", NoSymbol, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(x11keys::keyCodeForKeysym(row.keysym), row.code) << row.what;

    EXPECT_EQ(x11keys::keysymForKeyCode(vk::kRightOption), static_cast<unsigned long>(XK_Alt_R));
    EXPECT_EQ(x11keys::keysymForKeyCode(-1), static_cast<unsigned long>(NoSymbol));
    EXPECT_EQ(x11keys::positionalKeycodeForKeyCode(vk::kRightOption), 108u);
    EXPECT_EQ(x11keys::positionalKeycodeForKeyCode(-1), std::nullopt);
    EXPECT_EQ(x11keys::keyCodeForPositionalKeycode(3), std::nullopt);
    EXPECT_EQ(x11keys::keyCodeForX11Keycode(nullptr, 55), vk::kV);
    // Every stored code of the table goes to a position and back.
    for (qint64 code = 0; code < 128; ++code) {
        if (const auto keycode = x11keys::positionalKeycodeForKeyCode(code)) {
            EXPECT_EQ(x11keys::keyCodeForPositionalKeycode(*keycode), code) << code;
        }
    }
}

} // namespace
