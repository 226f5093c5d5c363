// SPDX-License-Identifier: MIT
// Hotkey names as the user sees them: the keys of a PC keyboard, computed
// from the stored codes in the interface language, while the stored form
// keeps its own name.
#include "core/KeyDisplayName.h"
#include "core/KeyCombo.h"

#include <gtest/gtest.h>

using namespace qrv;

namespace {

constexpr quint64 kCommand = vk::kCommandFlag;
constexpr quint64 kShiftKey = vk::kShiftFlag;
constexpr quint64 kOption = vk::kOptionFlag;
constexpr quint64 kControl = vk::kControlFlag;

struct Row {
    const char* sentence;
    KeyCombo combo;
    InterfaceLanguage language;
    QString expected;
};

class KeyDisplayNameTable : public ::testing::TestWithParam<Row> {};

TEST_P(KeyDisplayNameTable, showsThePcKeyboardsName)
{
    const Row& row = GetParam();
    EXPECT_EQ(keyDisplayName(row.combo, row.language), row.expected) << row.sentence;
}

const InterfaceLanguage en = InterfaceLanguage::english;
const InterfaceLanguage ru = InterfaceLanguage::russian;
const InterfaceLanguage uk = InterfaceLanguage::ukrainian;

INSTANTIATE_TEST_SUITE_P(
    Names, KeyDisplayNameTable,
    ::testing::Values(
        Row{"the default dictation key is the right Alt key", KeyCombo::defaultToggleHotkey(), en,
            QStringLiteral("Right Alt")},
        Row{"Russian names the side in Russian", KeyCombo::defaultToggleHotkey(), ru, QStringLiteral("правый Alt")},
        Row{"Ukrainian names the side in Ukrainian", KeyCombo::defaultToggleHotkey(), uk, QStringLiteral("правий Alt")},
        Row{"the default project key is right Alt with Super", KeyCombo::defaultProjectFileHotkey(), en,
            QStringLiteral("Right Alt+Super")},
        Row{"the project key in Russian", KeyCombo::defaultProjectFileHotkey(), ru, QStringLiteral("правый Alt+Super")},
        Row{"the default clipboard key is Super with V", KeyCombo::defaultClipboardInsertionHotkey(), en,
            QStringLiteral("Super+V")},
        Row{"a plain combination reads the same in every language", KeyCombo::defaultClipboardInsertionHotkey(), uk,
            QStringLiteral("Super+V")},
        Row{"modifiers come in the order Ctrl, Alt, Shift, Super",
            KeyCombo{vk::kA, kCommand | kShiftKey | kOption | kControl, QStringLiteral("Cmd+Shift+Option+Ctrl+A"),
                     std::nullopt},
            en, QStringLiteral("Ctrl+Alt+Shift+Super+A")},
        Row{"a key without a character keeps its code name",
            KeyCombo{12, kControl, QStringLiteral("Ctrl+#12"), std::nullopt}, en, QStringLiteral("Ctrl+#12")},
        Row{"the plus key itself is kept as the key", KeyCombo{24, kCommand, QStringLiteral("Cmd++"), std::nullopt}, en,
            QStringLiteral("Super++")},
        Row{"the left Super key alone",
            KeyCombo{vk::kLeftCommand, kCommand, QStringLiteral("Left Command"), std::nullopt}, uk,
            QStringLiteral("лівий Super")},
        Row{"the right Ctrl key alone",
            KeyCombo{vk::kRightControl, kControl, QStringLiteral("Right Control"), std::nullopt}, ru,
            QStringLiteral("правый Ctrl")},
        Row{"two side-specific keys are both named",
            KeyCombo{-1, kOption | kShiftKey, QStringLiteral("Right Option+Left Shift"),
                     QList<qint64>{vk::kRightOption, vk::kLeftShift}},
            en, QStringLiteral("Right Alt+Left Shift")},
        Row{"modifiers without sides are named by their bits",
            KeyCombo{-1, kCommand | kOption, QStringLiteral("Cmd+Option"), std::nullopt}, en,
            QStringLiteral("Alt+Super")},
        Row{"a stored name of an unknown form is shown as stored",
            KeyCombo{vk::kV, kCommand, QStringLiteral("Paste"), std::nullopt}, en, QStringLiteral("Paste")}));

// On its own (a button's title) the name starts with a capital; inside a
// sentence it keeps its lower-case side word.
TEST(KeyDisplayName, aLabelStandingAloneStartsWithACapital)
{
    struct LabelRow {
        KeyCombo combo;
        InterfaceLanguage language;
        QString label;
    };
    const LabelRow rows[] = {
        {KeyCombo::defaultToggleHotkey(), ru, QStringLiteral("Правый Alt")},
        {KeyCombo::defaultToggleHotkey(), uk, QStringLiteral("Правий Alt")},
        {KeyCombo::defaultProjectFileHotkey(), ru, QStringLiteral("Правый Alt+Super")},
        {KeyCombo{vk::kLeftCommand, kCommand, QStringLiteral("Left Command"), std::nullopt}, uk,
         QStringLiteral("Лівий Super")},
        {KeyCombo::defaultToggleHotkey(), en, QStringLiteral("Right Alt")},
        {KeyCombo::defaultClipboardInsertionHotkey(), ru, QStringLiteral("Super+V")},
    };
    for (const LabelRow& row : rows) {
        EXPECT_EQ(keyLabel(row.combo, row.language), row.label);
        EXPECT_EQ(keyDisplayName(row.combo, row.language).toLower(), row.label.toLower());
    }
}

TEST(KeyDisplayName, leavesTheStoredFormAsItWas)
{
    const KeyCombo combo = KeyCombo::defaultProjectFileHotkey();
    const QByteArray before = combo.toJson();
    EXPECT_EQ(keyDisplayName(combo, InterfaceLanguage::english), QStringLiteral("Right Alt+Super"));
    EXPECT_EQ(combo.toJson(), before);
    EXPECT_EQ(combo.displayName, QStringLiteral("Right Option+Command"));
}

} // namespace
