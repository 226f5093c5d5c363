// SPDX-License-Identifier: MIT
// Hotkey values: names, the shortcut recorder's conversion of key events,
// and the stored JSON form.
#include "core/KeyCombo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

constexpr quint64 kCmd = vk::kCommandFlag;
constexpr quint64 kShift = vk::kShiftFlag;
constexpr quint64 kOpt = vk::kOptionFlag;
constexpr quint64 kCtrl = vk::kControlFlag;

TEST(KeyComboNames, ShortNamesListModifiersInFixedOrderThenTheKey)
{
    EXPECT_EQ(KeyCombo::displayNameFor(QStringLiteral("V"), kCmd), QStringLiteral("Cmd+V"));
    EXPECT_EQ(KeyCombo::displayNameFor(QStringLiteral("A"), kCtrl | kOpt | kShift | kCmd),
              QStringLiteral("Cmd+Shift+Option+Ctrl+A"));
    EXPECT_EQ(KeyCombo::displayNameFor(std::nullopt, 0), QString());
    EXPECT_EQ(KeyCombo::displayNameFor(std::nullopt, kShift | kCtrl), QStringLiteral("Shift+Ctrl"));
    // Bits outside the four are not named.
    EXPECT_EQ(KeyCombo::displayNameFor(QStringLiteral("X"), 0x10000), QStringLiteral("X"));
}

TEST(KeyComboNames, ModifierDisplayNameOfACode)
{
    struct Row {
        qint64 code;
        quint64 modifiers;
        QString expected;
    };
    const Row rows[] = {
        {61, kOpt | kCmd, QStringLiteral("Right Option")}, {-1, kShift | kCtrl, QStringLiteral("Shift+Ctrl")},
        {63, kCtrl, QStringLiteral("Ctrl+#63")},           {57, 0, QStringLiteral("#57")},
        {54, 0, QStringLiteral("Right Command")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeyCombo::modifierDisplayName(row.code, row.modifiers), row.expected) << row.code;
}

TEST(KeyComboNames, ModifierKeysDisplayNameUsesSideNamesThenLongNamesOfUncoveredBits)
{
    struct Row {
        const char* what;
        QList<qint64> codes;
        quint64 modifiers;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {"right option with command", {61}, kOpt | kCmd, QStringLiteral("Right Option+Command")},
        {"codes keep their given order", {54, 61}, kOpt | kCmd, QStringLiteral("Right Command+Right Option")},
        {"no codes gives long names", {}, kShift | kCtrl, QStringLiteral("Shift+Control")},
        {"caps lock alone gives nothing", {57}, 0, std::nullopt},
        {"unknown codes are skipped", {99, 56}, kShift, QStringLiteral("Left Shift")},
        {"one side covers its bit", {60, 56}, kShift, QStringLiteral("Right Shift+Left Shift")},
        {"nothing at all", {}, 0, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeyCombo::modifierKeysDisplayName(row.codes, row.modifiers), row.expected) << row.what;
}

TEST(KeyComboNames, RefreshingRenamesOnlyCombinationsWithSideKeys)
{
    const KeyCombo stale{61, kOpt, QStringLiteral("Option"), QList<qint64>{61}};
    EXPECT_EQ(stale.refreshingDisplayName().displayName, QStringLiteral("Right Option"));

    const KeyCombo noSides{61, kOpt, QStringLiteral("Option"), std::nullopt};
    EXPECT_EQ(noSides.refreshingDisplayName(), noSides);

    const KeyCombo nothingToName{57, 0, QStringLiteral("Caps"), QList<qint64>{57}};
    EXPECT_EQ(nothingToName.refreshingDisplayName(), nothingToName);

    const KeyCombo legacy{-1, kOpt | kCmd, QStringLiteral("Right Option+Right Command"), QList<qint64>{54, 61}};
    EXPECT_EQ(legacy.refreshingDisplayName().displayName, QStringLiteral("Right Command+Right Option"));
}

TEST(KeyComboEquality, CoversAllFourFieldsIncludingTheDisplayName)
{
    const KeyCombo a = KeyCombo::defaultClipboardInsertionHotkey();
    KeyCombo renamed = a;
    renamed.displayName = QStringLiteral("Paste");
    KeyCombo withSides = a;
    withSides.modifierKeyCodes = QList<qint64>{};
    EXPECT_NE(a, renamed);
    EXPECT_NE(a, withSides);
    EXPECT_EQ(a, KeyCombo::defaultClipboardInsertionHotkey());
    EXPECT_EQ(qHash(a), qHash(KeyCombo::defaultClipboardInsertionHotkey()));
    const QSet<KeyCombo> set{a, renamed, withSides, a};
    EXPECT_EQ(set.size(), 3);
}

TEST(KeyComboOrder, HeldModifierKeysSortInThePreferredOrderThenAscending)
{
    EXPECT_EQ(KeyCombo::orderedModifierKeyCodes({62, 61}), (QList<qint64>{61, 62}));
    EXPECT_EQ(KeyCombo::orderedModifierKeyCodes({59, 62, 56, 60, 55, 54, 58, 61}),
              (QList<qint64>{61, 58, 54, 55, 60, 56, 62, 59}));
    EXPECT_EQ(KeyCombo::orderedModifierKeyCodes({100, 57, 56}), (QList<qint64>{56, 57, 100}));
    EXPECT_EQ(KeyCombo::normalizedModifiers(0xFFFFFFFF), vk::kAllModifierFlags);
}

struct EventCase {
    const char* name;
    KeyCombo::Event event;
    std::optional<QSet<qint64>> held;
    std::optional<KeyCombo> expected;
};

class KeyComboFromEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(KeyComboFromEvent, GivesTheCombinationTheRecorderStores)
{
    EXPECT_EQ(KeyCombo::fromEvent(GetParam().event, GetParam().held), GetParam().expected);
}

using T = KeyCombo::Event::Type;
constexpr quint64 kCapsLockFlag = 0x10000;

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyComboFromEvent,
    ::testing::Values(
        EventCase{"command_v",
                  {T::keyDown, 9, kCmd, QStringLiteral("v")},
                  std::nullopt,
                  KeyCombo{9, kCmd, QStringLiteral("Cmd+V"), std::nullopt}},
        EventCase{"key_down_ignores_a_held_set",
                  {T::keyDown, 9, kCmd, QStringLiteral("v")},
                  QSet<qint64>{55},
                  KeyCombo{9, kCmd, QStringLiteral("Cmd+V"), std::nullopt}},
        EventCase{"a_with_control_and_option",
                  {T::keyDown, 0, kCtrl | kOpt, QStringLiteral("a")},
                  std::nullopt,
                  KeyCombo{0, kCtrl | kOpt, QStringLiteral("Option+Ctrl+A"), std::nullopt}},
        EventCase{"key_without_characters_is_named_by_code",
                  {T::keyDown, 122, kCtrl, QString()},
                  std::nullopt,
                  KeyCombo{122, kCtrl, QStringLiteral("Ctrl+#122"), std::nullopt}},
        EventCase{"caps_lock_bit_is_dropped",
                  {T::keyDown, 1, kCapsLockFlag | kCmd, QStringLiteral("s")},
                  std::nullopt,
                  KeyCombo{1, kCmd, QStringLiteral("Cmd+S"), std::nullopt}},
        EventCase{"right_option_alone",
                  {T::flagsChanged, 61, kOpt, {}},
                  QSet<qint64>{61},
                  KeyCombo{61, kOpt, QStringLiteral("Right Option"), QList<qint64>{61}}},
        EventCase{"right_option_alone_without_a_set",
                  {T::flagsChanged, 61, kOpt, {}},
                  std::nullopt,
                  KeyCombo{61, kOpt, QStringLiteral("Right Option"), std::nullopt}},
        EventCase{"command_and_option_without_a_set",
                  {T::flagsChanged, 58, kCmd | kOpt, {}},
                  std::nullopt,
                  KeyCombo{-1, kCmd | kOpt, QStringLiteral("Cmd+Option"), std::nullopt}},
        EventCase{"left_command_and_left_shift",
                  {T::flagsChanged, 56, kCmd | kShift, {}},
                  QSet<qint64>{56, 55},
                  KeyCombo{-1, kCmd | kShift, QStringLiteral("Left Command+Left Shift"), QList<qint64>{55, 56}}},
        EventCase{"empty_held_set_falls_back_to_bits",
                  {T::flagsChanged, -1, kCmd | kShift, {}},
                  QSet<qint64>{},
                  KeyCombo{-1, kCmd | kShift, QStringLiteral("Command+Shift"), QList<qint64>{}}},
        EventCase{"held_caps_lock_is_not_a_side_key",
                  {T::flagsChanged, 57, kShift, {}},
                  QSet<qint64>{57},
                  KeyCombo{57, kShift, QStringLiteral("Shift"), QList<qint64>{57}}},
        EventCase{"no_modifier_left_gives_nothing", {T::flagsChanged, 61, 0, {}}, QSet<qint64>{}, std::nullopt},
        EventCase{"only_caps_lock_gives_nothing", {T::flagsChanged, 57, kCapsLockFlag, {}}, std::nullopt, std::nullopt},
        EventCase{"key_up_gives_nothing", {T::keyUp, 9, kCmd, QStringLiteral("v")}, std::nullopt, std::nullopt},
        EventCase{"other_event_gives_nothing", {T::other, 9, kCmd, {}}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyComboDefaults, MatchTheThreeHotkeyPreferences)
{
    EXPECT_EQ(KeyCombo::defaultToggleHotkey(), (KeyCombo{61, kOpt, QStringLiteral("Right Option"), std::nullopt}));
    EXPECT_EQ(KeyCombo::defaultProjectFileHotkey(),
              (KeyCombo{-1, 0x180000, QStringLiteral("Right Option+Command"), QList<qint64>{61}}));
    EXPECT_EQ(KeyCombo::defaultClipboardInsertionHotkey(), (KeyCombo{9, kCmd, QStringLiteral("Cmd+V"), std::nullopt}));
}

TEST(KeyComboJson, StoresTheFourKeysAndLeavesOutAbsentSideKeys)
{
    const QJsonObject project = QJsonDocument::fromJson(KeyCombo::defaultProjectFileHotkey().toJson()).object();
    EXPECT_EQ(project,
              QJsonDocument::fromJson(
                  R"({"keyCode":-1,"modifiers":1572864,"displayName":"Right Option+Command","modifierKeyCodes":[61]})")
                  .object());
    const QByteArray toggle = KeyCombo::defaultToggleHotkey().toJson();
    EXPECT_FALSE(toggle.contains("modifierKeyCodes"));
    EXPECT_FALSE(toggle.contains('\n') || toggle.contains("\": ")) << "compact form expected";
    for (const KeyCombo& combo :
         {KeyCombo::defaultToggleHotkey(), KeyCombo::defaultProjectFileHotkey(),
          KeyCombo::defaultClipboardInsertionHotkey(), KeyCombo{5, kCtrl, QStringLiteral("Ctrl+/"), QList<qint64>{}}})
        EXPECT_EQ(KeyCombo::fromJson(combo.toJson()), combo) << combo.displayName.toStdString();
}

TEST(KeyComboJson, ReadsOptionalAndExtraKeysLeniently)
{
    EXPECT_EQ(KeyCombo::fromJson(
                  R"({"keyCode":9,"modifiers":1048576,"displayName":"Cmd+V","modifierKeyCodes":null,"x":1})"),
              KeyCombo::defaultClipboardInsertionHotkey());
    EXPECT_EQ(KeyCombo::fromJson(R"({"keyCode":61,"modifiers":524288,"displayName":"Option","modifierKeyCodes":[61]})"),
              (KeyCombo{61, kOpt, QStringLiteral("Option"), QList<qint64>{61}}))
        << "reading does not rename; the loader refreshes";
}

TEST(KeyComboJson, RejectsDataThatLackOrMistypeARequiredKey)
{
    struct Row {
        const char* what;
        QByteArray data;
        DecodingError::Kind kind;
    };
    const Row rows[] = {
        {"no displayName", R"({"keyCode":61,"modifiers":524288})", DecodingError::Kind::keyNotFound},
        {"null keyCode", R"({"keyCode":null,"modifiers":524288,"displayName":"x"})",
         DecodingError::Kind::valueNotFound},
        {"keyCode as text", R"({"keyCode":"61","modifiers":524288,"displayName":"x"})",
         DecodingError::Kind::typeMismatch},
        {"fractional keyCode", R"({"keyCode":6.5,"modifiers":524288,"displayName":"x"})",
         DecodingError::Kind::typeMismatch},
        {"negative modifiers", R"({"keyCode":61,"modifiers":-1,"displayName":"x"})", DecodingError::Kind::typeMismatch},
        {"side keys not a list", R"({"keyCode":61,"modifiers":1,"displayName":"x","modifierKeyCodes":61})",
         DecodingError::Kind::typeMismatch},
        {"side keys hold text", R"({"keyCode":61,"modifiers":1,"displayName":"x","modifierKeyCodes":["a"]})",
         DecodingError::Kind::typeMismatch},
        {"truncated", R"({"keyCode":61,"modif)", DecodingError::Kind::dataCorrupted},
        {"an array", R"([1,2])", DecodingError::Kind::dataCorrupted},
        {"empty data", QByteArray(), DecodingError::Kind::dataCorrupted},
    };
    for (const Row& row : rows) {
        DecodingError error;
        EXPECT_FALSE(KeyCombo::fromJson(row.data, &error).has_value()) << row.what;
        EXPECT_EQ(error.kind, row.kind) << row.what;
        EXPECT_EQ(error.toErrorInfo().domain, QStringLiteral("qrv.decoding")) << row.what;
    }
}

} // namespace
