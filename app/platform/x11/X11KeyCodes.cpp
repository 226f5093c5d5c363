// SPDX-License-Identifier: MIT
#include "platform/x11/X11KeyCodes.h"

#include "platform/KeyVocabulary.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>

namespace qrv::x11keys {

namespace {

// One row per key: our code, its keysym, its kernel (evdev) code; 0 where a
// column has no value.
struct KeyRow {
    qint64 code;
    unsigned long keysym;
    unsigned int evdev;
};

constexpr std::array kKeys{
    KeyRow{0, XK_a, 30},
    KeyRow{1, XK_s, 31},
    KeyRow{2, XK_d, 32},
    KeyRow{3, XK_f, 33},
    KeyRow{4, XK_h, 35},
    KeyRow{5, XK_g, 34},
    KeyRow{6, XK_z, 44},
    KeyRow{7, XK_x, 45},
    KeyRow{8, XK_c, 46},
    KeyRow{9, XK_v, 47},
    KeyRow{11, XK_b, 48},
    KeyRow{12, XK_q, 16},
    KeyRow{13, XK_w, 17},
    KeyRow{14, XK_e, 18},
    KeyRow{15, XK_r, 19},
    KeyRow{16, XK_y, 21},
    KeyRow{17, XK_t, 20},
    KeyRow{18, XK_1, 2},
    KeyRow{19, XK_2, 3},
    KeyRow{20, XK_3, 4},
    KeyRow{21, XK_4, 5},
    KeyRow{22, XK_6, 7},
    KeyRow{23, XK_5, 6},
    KeyRow{24, XK_equal, 13},
    KeyRow{25, XK_9, 10},
    KeyRow{26, XK_7, 8},
    KeyRow{27, XK_minus, 12},
    KeyRow{28, XK_8, 9},
    KeyRow{29, XK_0, 11},
    KeyRow{30, XK_bracketright, 27},
    KeyRow{31, XK_o, 24},
    KeyRow{32, XK_u, 22},
    KeyRow{33, XK_bracketleft, 26},
    KeyRow{34, XK_i, 23},
    KeyRow{35, XK_p, 25},
    KeyRow{36, XK_Return, 28},
    KeyRow{37, XK_l, 38},
    KeyRow{38, XK_j, 36},
    KeyRow{39, XK_apostrophe, 40},
    KeyRow{40, XK_k, 37},
    KeyRow{41, XK_semicolon, 39},
    KeyRow{42, XK_backslash, 43},
    KeyRow{43, XK_comma, 51},
    KeyRow{44, XK_slash, 53},
    KeyRow{45, XK_n, 49},
    KeyRow{46, XK_m, 50},
    KeyRow{47, XK_period, 52},
    KeyRow{48, XK_Tab, 15},
    KeyRow{49, XK_space, 57},
    KeyRow{50, XK_grave, 41},
    KeyRow{51, XK_BackSpace, 14},
    KeyRow{53, XK_Escape, 1},
    KeyRow{vk::kRightCommand, XK_Super_R, 126},
    KeyRow{vk::kLeftCommand, XK_Super_L, 125},
    KeyRow{vk::kLeftShift, XK_Shift_L, 42},
    KeyRow{vk::kCapsLock, XK_Caps_Lock, 58},
    KeyRow{vk::kLeftOption, XK_Alt_L, 56},
    KeyRow{vk::kLeftControl, XK_Control_L, 29},
    KeyRow{vk::kRightShift, XK_Shift_R, 54},
    KeyRow{vk::kRightOption, XK_Alt_R, 100},
    KeyRow{vk::kRightControl, XK_Control_R, 97},
    KeyRow{64, XK_F17, 187},
    KeyRow{65, XK_KP_Decimal, 83},
    KeyRow{67, XK_KP_Multiply, 55},
    KeyRow{69, XK_KP_Add, 78},
    KeyRow{71, XK_Num_Lock, 69},
    KeyRow{72, XF86XK_AudioRaiseVolume, 115},
    KeyRow{73, XF86XK_AudioLowerVolume, 114},
    KeyRow{74, XF86XK_AudioMute, 113},
    KeyRow{75, XK_KP_Divide, 98},
    KeyRow{76, XK_KP_Enter, 96},
    KeyRow{78, XK_KP_Subtract, 74},
    KeyRow{79, XK_F18, 188},
    KeyRow{80, XK_F19, 189},
    KeyRow{81, XK_KP_Equal, 117},
    KeyRow{82, XK_KP_0, 82},
    KeyRow{83, XK_KP_1, 79},
    KeyRow{84, XK_KP_2, 80},
    KeyRow{85, XK_KP_3, 81},
    KeyRow{86, XK_KP_4, 75},
    KeyRow{87, XK_KP_5, 76},
    KeyRow{88, XK_KP_6, 77},
    KeyRow{89, XK_KP_7, 71},
    KeyRow{90, XK_F20, 190},
    KeyRow{91, XK_KP_8, 72},
    KeyRow{92, XK_KP_9, 73},
    KeyRow{96, XK_F5, 63},
    KeyRow{97, XK_F6, 64},
    KeyRow{98, XK_F7, 65},
    KeyRow{99, XK_F3, 61},
    KeyRow{100, XK_F8, 66},
    KeyRow{101, XK_F9, 67},
    KeyRow{103, XK_F11, 87},
    KeyRow{105, XK_F13, 183},
    KeyRow{106, XK_F16, 186},
    KeyRow{107, XK_F14, 184},
    KeyRow{109, XK_F10, 68},
    KeyRow{111, XK_F12, 88},
    KeyRow{113, XK_F15, 185},
    KeyRow{114, XK_Insert, 110}, // the Help key sits where Insert is
    KeyRow{115, XK_Home, 102},
    KeyRow{116, XK_Prior, 104},
    KeyRow{117, XK_Delete, 111},
    KeyRow{118, XK_F4, 62},
    KeyRow{119, XK_End, 107},
    KeyRow{120, XK_F2, 60},
    KeyRow{121, XK_Next, 109},
    KeyRow{122, XK_F1, 59},
    KeyRow{123, XK_Left, 105},
    KeyRow{124, XK_Right, 106},
    KeyRow{125, XK_Down, 108},
    KeyRow{126, XK_Up, 103},
};

// Further keysyms that stand for a key of the table.
struct KeysymAlias {
    unsigned long keysym;
    qint64 code;
};

constexpr std::array kAliases{
    KeysymAlias{XK_Meta_L, vk::kLeftOption},
    KeysymAlias{XK_Meta_R, vk::kRightOption},
    KeysymAlias{XK_ISO_Level3_Shift, vk::kRightOption},
    KeysymAlias{XK_Mode_switch, vk::kRightOption},
    KeysymAlias{XK_ISO_Left_Tab, 48},
    KeysymAlias{XK_KP_Separator, 65},
};

constexpr unsigned int kEvdevOffset = 8;

} // namespace

std::optional<qint64> keyCodeForKeysym(unsigned long keysym)
{
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym = keysym - XK_A + XK_a;
    for (const KeyRow& row : kKeys) {
        if (row.keysym == keysym)
            return row.code;
    }
    for (const KeysymAlias& alias : kAliases) {
        if (alias.keysym == keysym)
            return alias.code;
    }
    return std::nullopt;
}

std::optional<qint64> keyCodeForPositionalKeycode(unsigned int x11Keycode)
{
    if (x11Keycode < kEvdevOffset)
        return std::nullopt;
    const unsigned int evdev = x11Keycode - kEvdevOffset;
    for (const KeyRow& row : kKeys) {
        if (row.evdev == evdev)
            return row.code;
    }
    return std::nullopt;
}

unsigned long keysymForKeyCode(qint64 keyCode)
{
    for (const KeyRow& row : kKeys) {
        if (row.code == keyCode)
            return row.keysym;
    }
    return NoSymbol;
}

std::optional<unsigned int> positionalKeycodeForKeyCode(qint64 keyCode)
{
    for (const KeyRow& row : kKeys) {
        if (row.code == keyCode)
            return row.evdev + kEvdevOffset;
    }
    return std::nullopt;
}

std::optional<qint64> keyCodeForX11Keycode(Display* display, unsigned int x11Keycode)
{
    if (display != nullptr && x11Keycode <= 255) {
        const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(x11Keycode), 0, 0);
        if (keysym != NoSymbol) {
            if (const auto code = keyCodeForKeysym(keysym))
                return code;
        }
    }
    return keyCodeForPositionalKeycode(x11Keycode);
}

std::optional<unsigned int> x11KeycodeForKeyCode(Display* display, qint64 keyCode)
{
    const unsigned long keysym = keysymForKeyCode(keyCode);
    if (keysym == NoSymbol)
        return std::nullopt;
    if (display != nullptr) {
        const KeyCode found = XKeysymToKeycode(display, keysym);
        if (found != 0)
            return found;
    }
    return positionalKeycodeForKeyCode(keyCode);
}

} // namespace qrv::x11keys
