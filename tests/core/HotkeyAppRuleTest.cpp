// SPDX-License-Identifier: MIT
// Per-application hotkey rules: built-in list, merge order, stored form, and
// the two stored enumerations that go with the hotkeys.
#include "core/HotkeyAppRule.h"
#include "core/HotkeyAppActivationMode.h"
#include "core/MarkdownFormattingMode.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QStringList names(const QList<HotkeyAppRule>& rules)
{
    QStringList result;
    for (const HotkeyAppRule& rule : rules)
        result.append(rule.displayName);
    return result;
}

QStringList ids(const QList<HotkeyAppRule>& rules)
{
    QStringList result;
    for (const HotkeyAppRule& rule : rules)
        result.append(rule.appId);
    return result;
}

TEST(HotkeyAppRuleDefaults, TwelveEnabledRulesWithDistinctIdsInTableOrder)
{
    const QList<HotkeyAppRule>& rules = HotkeyAppRule::defaultRules();
    ASSERT_EQ(rules.size(), 12);
    EXPECT_EQ(names(rules), (QStringList{"Cursor", "Cursor", "Claude", "Claude", "Codex", "ChatGPT", "Telegram",
                                         "Telegram", "Telegram", "WhatsApp", "Firefox", "Google Chrome"}));
    const QStringList ruleIds = ids(rules);
    EXPECT_EQ(QSet<QString>(ruleIds.begin(), ruleIds.end()).size(), 12);
    EXPECT_TRUE(ruleIds.contains(QStringLiteral("org.telegram.desktop")));
    for (const HotkeyAppRule& rule : rules) {
        EXPECT_TRUE(rule.isEnabled);
        EXPECT_FALSE(rule.isBlocked);
        EXPECT_FALSE(rule.isRunning);
    }
    EXPECT_EQ(&HotkeyAppRule::defaultRules(), &rules) << "built once per process";
}

TEST(HotkeyAppRuleMerge, StoredRuleWinsAndMissingBuiltInsComeBackSortedByName)
{
    HotkeyAppRule firefox = HotkeyAppRule::defaultRules().at(10);
    firefox.isEnabled = false;
    const QList<HotkeyAppRule> merged = HotkeyAppRule::merge({firefox}, HotkeyAppRule::defaultRules());
    ASSERT_EQ(merged.size(), 12);
    EXPECT_EQ(merged.first().displayName, QStringLiteral("ChatGPT"));
    EXPECT_EQ(merged.last().displayName, QStringLiteral("WhatsApp"));
    int firefoxCount = 0;
    for (const HotkeyAppRule& rule : merged) {
        if (rule.appId == firefox.appId) {
            ++firefoxCount;
            EXPECT_FALSE(rule.isEnabled);
        } else {
            EXPECT_TRUE(rule.isEnabled);
        }
    }
    EXPECT_EQ(firefoxCount, 1);
    const QStringList sorted = names(merged);
    for (qsizetype i = 1; i < sorted.size(); ++i)
        EXPECT_LE(sorted[i - 1].compare(sorted[i], Qt::CaseInsensitive), 0) << sorted[i - 1].toStdString();
}

TEST(HotkeyAppRuleMerge, KeepsEachIdOnceAndForeignRulesStay)
{
    const HotkeyAppRule editor{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("text editor"), false, true,
                               true};
    const HotkeyAppRule dupA{QStringLiteral("dup"), QStringLiteral("Dup"), true, false, false};
    const HotkeyAppRule dupB{QStringLiteral("dup"), QStringLiteral("Dup"), false, true, false};
    const QList<HotkeyAppRule> second{dupB, editor, dupB};
    const QList<HotkeyAppRule> merged = HotkeyAppRule::merge({dupA, editor, dupA}, second);
    EXPECT_EQ(ids(merged), (QStringList{"dup", "org.gnome.TextEditor"}));
    EXPECT_EQ(merged.at(0), dupA) << "the first list wins";
    EXPECT_EQ(merged.at(1), editor);
    // Lower-case names sort among the others, not after them.
    const QList<HotkeyAppRule> withBuiltIns = HotkeyAppRule::merge({editor}, HotkeyAppRule::defaultRules());
    EXPECT_EQ(withBuiltIns.at(withBuiltIns.size() - 2).displayName, QStringLiteral("text editor"));
    EXPECT_TRUE(HotkeyAppRule::merge({}, {}).isEmpty());
}

TEST(HotkeyAppRuleJson, ListRoundTripsWithAllFiveKeys)
{
    const QByteArray data = HotkeyAppRule::encodeList(HotkeyAppRule::defaultRules());
    const QJsonArray array = QJsonDocument::fromJson(data).array();
    ASSERT_EQ(array.size(), 12);
    EXPECT_EQ(array.at(0).toObject().keys(),
              (QStringList{"bundleIdentifier", "displayName", "isBlocked", "isEnabled", "isRunning"}));
    EXPECT_EQ(HotkeyAppRule::decodeList(data), HotkeyAppRule::defaultRules());
}

TEST(HotkeyAppRuleJson, MissingBlockedAndRunningReadAsFalse)
{
    const auto rules = HotkeyAppRule::decodeList(R"([{"bundleIdentifier":"a","displayName":"A","isEnabled":false}])");
    ASSERT_TRUE(rules.has_value());
    ASSERT_EQ(rules->size(), 1);
    EXPECT_EQ(rules->at(0), (HotkeyAppRule{QStringLiteral("a"), QStringLiteral("A"), false, false, false}));
}

TEST(HotkeyAppRuleJson, ABadRuleIsSkippedAndReportedWithoutLosingTheOthers)
{
    const QByteArray data = R"([{"bundleIdentifier":"a","displayName":"A","isEnabled":true},
        {"bundleIdentifier":"b","isEnabled":true},
        {"bundleIdentifier":"c","displayName":"C","isEnabled":true,"isBlocked":"yes"},
        7,
        {"bundleIdentifier":"d","displayName":"D","isEnabled":true,"isBlocked":true}])";
    QList<DecodingError> skipped;
    const auto rules = HotkeyAppRule::decodeList(data, nullptr, &skipped);
    ASSERT_TRUE(rules.has_value());
    EXPECT_EQ(ids(*rules), (QStringList{"a", "d"}));
    ASSERT_EQ(skipped.size(), 3);
    EXPECT_EQ(skipped[0].kind, DecodingError::Kind::keyNotFound);
    EXPECT_TRUE(skipped[0].description.startsWith(QStringLiteral("Rule 1:")));
    EXPECT_EQ(skipped[1].kind, DecodingError::Kind::typeMismatch);
    EXPECT_EQ(skipped[2].kind, DecodingError::Kind::typeMismatch);
}

TEST(HotkeyAppRuleJson, DataThatAreNoArrayFailAsAWhole)
{
    for (const QByteArray& data : {QByteArray("{}"), QByteArray("[{"), QByteArray(), QByteArray("\"x\"")}) {
        DecodingError error;
        EXPECT_FALSE(HotkeyAppRule::decodeList(data, &error).has_value()) << data.constData();
        EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
    }
    EXPECT_EQ(HotkeyAppRule::decodeList("[]"), QList<HotkeyAppRule>{});
}

TEST(StoredModes, RawValuesMatchExactly)
{
    EXPECT_EQ(markdownFormattingModeFromRawValue(u"plain"), MarkdownFormattingMode::plain);
    EXPECT_EQ(markdownFormattingModeFromRawValue(u"markdown"), MarkdownFormattingMode::markdown);
    EXPECT_EQ(markdownFormattingModeFromRawValue(u"markdownRich"), MarkdownFormattingMode::markdownRich);
    EXPECT_EQ(markdownFormattingModeFromRawValue(u"rich"), std::nullopt);
    EXPECT_EQ(markdownFormattingModeFromRawValue(u"markdownrich"), std::nullopt);
    EXPECT_EQ(hotkeyAppActivationModeFromRawValue(u"allExceptSelected"), HotkeyAppActivationMode::allExceptSelected);
    EXPECT_EQ(hotkeyAppActivationModeFromRawValue(u"selectedOnly"), HotkeyAppActivationMode::selectedOnly);
    EXPECT_EQ(hotkeyAppActivationModeFromRawValue(u"selectedonly"), std::nullopt);
    for (auto mode : kAllMarkdownFormattingModes)
        EXPECT_EQ(markdownFormattingModeFromRawValue(rawValue(mode)), mode);
    for (auto mode : kAllHotkeyAppActivationModes)
        EXPECT_EQ(hotkeyAppActivationModeFromRawValue(rawValue(mode)), mode);
}

} // namespace
