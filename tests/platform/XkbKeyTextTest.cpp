// SPDX-License-Identifier: MIT
// The text of a key under a given core event state, on keymaps compiled from
// the system's keyboard layouts with one, two and three layouts.
#include "platform/x11/XkbKeyText.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

using qrv::XkbKeyText;

namespace {

// X keycodes of the keys used below (evdev numbering, as Xorg and Xvfb use).
constexpr unsigned int kKeyA = 38;
constexpr unsigned int kKeyS = 39;
constexpr unsigned int kKeyD = 40;
constexpr unsigned int kKeyG = 42;
constexpr unsigned int kKeyH = 43;
constexpr unsigned int kKeyT = 28;
constexpr unsigned int kKeyB = 56;
constexpr unsigned int kKeyN = 57;
constexpr unsigned int kBracketRight = 35;
constexpr unsigned int kReturn = 36;
constexpr unsigned int kBackspace = 22;
constexpr unsigned int kEscape = 9;
constexpr unsigned int kKeypad1 = 87;

// Core modifier bits and the group field of a core event state.
constexpr unsigned int kShift = 1u << 0;
constexpr unsigned int kLock = 1u << 1;
constexpr unsigned int kControl = 1u << 2;
constexpr unsigned int kNumLock = 1u << 4; // Mod2
constexpr unsigned int group(unsigned int index)
{
    return index << 13;
}

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

Keymap keymapOf(const char* layouts)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return nullptr;
    const xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
    Keymap keymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    xkb_context_unref(context); // the keymap keeps the context alive
    return keymap;
}

QString typed(XkbKeyText& text, const std::vector<unsigned int>& keycodes, unsigned int state)
{
    QString result;
    for (unsigned int keycode : keycodes)
        result += text.text(keycode, state);
    return result;
}

struct Row {
    const char* name;
    const char* layouts;
    std::vector<unsigned int> keys;
    unsigned int state;
    const char* expected;
};

const Row kRows[] = {
    {"a single US layout types Latin", "us", {kKeyG, kKeyH, kKeyB, kKeyD}, 0, "ghbd"},
    {"a single Russian layout types Cyrillic in group zero", "ru", {kKeyG, kKeyH, kKeyB, kKeyD}, 0, "прив"},
    {"the first of two layouts types Latin", "us,ru", {kKeyG, kKeyH, kKeyB, kKeyD, kKeyT, kKeyN}, group(0), "ghbdtn"},
    {"the second of two layouts types Russian",
     "us,ru",
     {kKeyG, kKeyH, kKeyB, kKeyD, kKeyT, kKeyN},
     group(1),
     "привет"},
    {"Shift in the second layout types capitals", "us,ru", {kKeyG, kKeyH}, group(1) | kShift, "ПР"},
    {"Caps Lock in the second layout types capitals", "us,ru", {kKeyG, kKeyH}, group(1) | kLock, "ПР"},
    {"Shift with Caps Lock types small letters", "us,ru", {kKeyA}, group(1) | kShift | kLock, "ф"},
    {"the third of three layouts types Ukrainian",
     "us,ru,ua",
     {kKeyG, kKeyH, kKeyB, kKeyD, kKeyS, kKeyN},
     group(2),
     "привіт"},
    {"the same keys in the second of three layouts type Russian", "us,ru,ua", {kKeyS, kBracketRight}, group(1), "ыъ"},
    {"Ukrainian letters that Russian lacks", "us,ru,ua", {kKeyS, kBracketRight}, group(2), "ії"},
    {"a group past the last layout wraps to the first", "us,ru", {kKeyA}, group(2), "a"},
    {"a group past the last of three layouts wraps to the first", "us,ru,ua", {kKeyA}, group(3), "a"},
    {"Return, Backspace and Escape type nothing in any layout", "us,ru", {kReturn, kBackspace, kEscape}, group(1), ""},
    {"Control with a Latin letter types nothing", "us,ru", {kKeyA}, group(0) | kControl, ""},
    {"the keypad types digits with Num Lock on", "us,ru", {kKeypad1}, group(1) | kNumLock, "1"},
    {"the keypad types nothing with Num Lock off", "us,ru", {kKeypad1}, group(1), ""},
};

class XkbKeyTextTable : public ::testing::TestWithParam<Row> {};

TEST_P(XkbKeyTextTable, TypesTheTextOfTheEventsLayoutAndModifiers)
{
    const Row& row = GetParam();
    Keymap keymap = keymapOf(row.layouts);
    ASSERT_NE(keymap, nullptr) << "no keymap for " << row.layouts;
    XkbKeyText text(keymap.get());
    EXPECT_EQ(typed(text, row.keys, row.state), QString::fromUtf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, XkbKeyTextTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(XkbKeyText, EachCallReadsOnlyItsOwnStateNotTheOneBefore)
{
    Keymap keymap = keymapOf("us,ru");
    ASSERT_NE(keymap, nullptr);
    XkbKeyText text(keymap.get());
    EXPECT_EQ(text.text(kKeyA, group(1) | kShift | kLock | kNumLock), QStringLiteral("ф"));
    EXPECT_EQ(text.text(kKeyA, 0), QStringLiteral("a"));
    EXPECT_EQ(text.text(kKeyA, group(1)), QStringLiteral("ф"));
    EXPECT_EQ(text.text(kKeyA, kShift), QStringLiteral("A"));
}

TEST(XkbKeyText, WithoutAKeymapNoKeyTypesText)
{
    XkbKeyText text(nullptr);
    EXPECT_EQ(text.text(kKeyA, 0), QString());
}

} // namespace
