// SPDX-License-Identifier: MIT
// The per-application hotkey rules as the settings list them: the checkbox of
// each application in both activation modes, and the merge with the
// applications running now.
#include "core/HotkeyAppRuleCatalogue.h"
#include "core/AppSettings.h"
#include "platform/RunningApplications.h"
#include "support/TestUtil.h"
#include "tests/core/ProcessRestart.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qrv;

namespace {

class HotkeyAppRuleCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::freshConfigFolder();
        launch();
    }

    // The app quits and starts again, reading what it left on disk.
    void relaunch()
    {
        m_catalogue.reset();
        m_settings.reset();
        test::restartFromDisk();
        launch();
    }

    void launch()
    {
        m_settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        m_catalogue = std::make_unique<HotkeyAppRuleCatalogue>(*m_settings);
    }

    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<HotkeyAppRuleCatalogue> m_catalogue;
};

TEST_F(HotkeyAppRuleCatalogueTest, TheAppCheckboxSetsTheFlagOfTheCurrentMode)
{
    AppSettings& s = *m_settings;
    auto rule = [&](const QString& id) {
        for (const HotkeyAppRule& r : s.hotkeyAppRules())
            if (r.appId == id)
                return r;
        return HotkeyAppRule{};
    };
    m_catalogue->setSelected(QStringLiteral("firefox"), false);
    EXPECT_FALSE(rule("firefox").isEnabled);
    EXPECT_FALSE(rule("firefox").isBlocked);

    s.setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
    m_catalogue->setSelected(QStringLiteral("firefox"), true);
    EXPECT_TRUE(rule("firefox").isBlocked);
    EXPECT_FALSE(rule("firefox").isEnabled) << "the other mode's flag stays";

    const QList<HotkeyAppRule> before = s.hotkeyAppRules();
    QSignalSpy spy(&s, &AppSettings::hotkeyAppRulesChanged);
    m_catalogue->setSelected(QStringLiteral("no.such.app"), true);
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(s.hotkeyAppRules(), before);

    relaunch();
    EXPECT_TRUE(m_settings->hotkeyAppRules().contains(HotkeyAppRule{"firefox", "Firefox", false, true, false}));
}

TEST_F(HotkeyAppRuleCatalogueTest, RefreshingRunningAppsMarksThemAndKeepsEveryRule)
{
    AppSettings& s = *m_settings;
    m_catalogue->setSelected(QStringLiteral("firefox"), false);
    const QList<RunningApplication> running = {
        {QStringLiteral("firefox"), QStringLiteral("Firefox Web Browser"), true},
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), true},
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal 2"), true},
        {QStringLiteral("plank"), QStringLiteral("Plank"), false},
        {QString(), QStringLiteral("Nameless"), true},
        {QStringLiteral("xeyes"), QString(), true},
    };
    m_catalogue->refreshRunning(running);
    const QList<HotkeyAppRule> rules = s.hotkeyAppRules();
    EXPECT_EQ(rules.size(), HotkeyAppRule::defaultRules().size() + 2);
    EXPECT_TRUE(rules.contains(HotkeyAppRule{"firefox", "Firefox Web Browser", false, false, true}))
        << "a running built-in app shows running and keeps its marks";
    EXPECT_TRUE(rules.contains(HotkeyAppRule{"org.gnome.Terminal", "Terminal", false, false, true}));
    EXPECT_TRUE(rules.contains(HotkeyAppRule{"xeyes", "xeyes", false, false, true}));
    for (const HotkeyAppRule& r : rules)
        EXPECT_NE(r.appId, QStringLiteral("plank")) << "background apps get no rule";
    QStringList names;
    for (const HotkeyAppRule& r : rules)
        names << r.displayName;
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
    });
    EXPECT_EQ(names, sorted);

    // Apps that quit stay in the list, not running.
    m_catalogue->refreshRunning({});
    const QList<HotkeyAppRule> after = s.hotkeyAppRules();
    EXPECT_EQ(after.size(), rules.size());
    for (const HotkeyAppRule& r : after)
        EXPECT_FALSE(r.isRunning) << r.appId.toStdString();
}

// One row per application: the rules of one application known under several
// ids (names that differ only in case included) are shown together, the
// running ids first, with one tick for the flag of the mode.
TEST(HotkeyAppRows, OneRowPerApplicationWithItsIdsAndTheRunningOneFirst)
{
    auto rule = [](const char* id, const char* name, bool enabled, bool blocked, bool running) {
        return HotkeyAppRule{QString::fromLatin1(id), QString::fromLatin1(name), enabled, blocked, running};
    };
    const QList<HotkeyAppRule> rules{
        rule("cursor", "Cursor", true, false, false),   rule("Cursor", "Cursor", true, false, true),
        rule("firefox", "Firefox", false, true, false), rule("org.example.Notes", "notes", true, true, false),
        rule("Notes", "Notes", false, false, false),
    };
    using S = HotkeyAppRow::Selection;
    EXPECT_EQ(
        HotkeyAppRuleCatalogue::rows(rules, HotkeyAppActivationMode::selectedOnly),
        (QList<HotkeyAppRow>{
            {QStringLiteral("Cursor"), {QStringLiteral("Cursor"), QStringLiteral("cursor")}, true, S::all},
            {QStringLiteral("Firefox"), {QStringLiteral("firefox")}, false, S::none},
            {QStringLiteral("notes"), {QStringLiteral("org.example.Notes"), QStringLiteral("Notes")}, false, S::some},
        }));
    // The other mode reads the other flag of the same rules.
    const QList<HotkeyAppRow> blocked = HotkeyAppRuleCatalogue::rows(rules, HotkeyAppActivationMode::allExceptSelected);
    ASSERT_EQ(blocked.size(), 3);
    EXPECT_EQ(blocked[0].selection, S::none);
    EXPECT_EQ(blocked[1].selection, S::all);
    EXPECT_EQ(blocked[2].selection, S::some);

    // A running window may name a built-in id by its desktop entry's longer
    // name; it is still that application's row, under the first rule's name.
    QList<HotkeyAppRule> telegram = HotkeyAppRule::defaultRules();
    telegram.prepend(rule("org.telegram.desktop", "Telegram Desktop", true, false, true));
    telegram = HotkeyAppRule::merge(telegram, {});
    QList<HotkeyAppRow> telegramRows;
    for (const HotkeyAppRow& row : HotkeyAppRuleCatalogue::rows(telegram, HotkeyAppActivationMode::selectedOnly))
        if (row.appIds.contains(QStringLiteral("org.telegram.desktop")))
            telegramRows << row;
    ASSERT_EQ(telegramRows.size(), 1);
    EXPECT_EQ(telegramRows[0].displayName, QStringLiteral("Telegram"));
    EXPECT_EQ(telegramRows[0].appIds, (QStringList{"org.telegram.desktop", "telegram-desktop", "TelegramDesktop"}));
    EXPECT_TRUE(telegramRows[0].isRunning);

    // The built-in list: one row per application, every name once.
    QStringList names;
    for (const HotkeyAppRow& row :
         HotkeyAppRuleCatalogue::rows(HotkeyAppRule::defaultRules(), HotkeyAppActivationMode::selectedOnly)) {
        names << row.displayName;
        EXPECT_EQ(row.selection, S::all) << row.displayName.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"Cursor", "Claude", "Codex", "ChatGPT", "Telegram", "WhatsApp", "Firefox",
                                  "Google Chrome"}));
}

} // namespace
