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

TEST(HotkeyAppRuleRowName, ANameOtherRowsShareIsFollowedByTheId)
{
    auto rule = [](const char* id, const char* name) {
        return HotkeyAppRule{QString::fromLatin1(id), QString::fromLatin1(name), true, false, false};
    };
    const QList<HotkeyAppRule> rules{rule("cursor", "Cursor"), rule("Cursor", "Cursor"), rule("firefox", "Firefox"),
                                     rule("org.example.Notes", "notes"), rule("Notes", "Notes")};
    QStringList names;
    for (qsizetype i = 0; i < rules.size(); ++i)
        names << HotkeyAppRuleCatalogue::rowName(rules, i);
    EXPECT_EQ(names, (QStringList{"Cursor (cursor)", "Cursor (Cursor)", "Firefox",
                                  // Read aloud, names that differ only in case sound alike.
                                  "notes (org.example.Notes)", "Notes (Notes)"}));

    // The built-in list: every row reads differently.
    const QList<HotkeyAppRule>& builtIn = HotkeyAppRule::defaultRules();
    QSet<QString> distinct;
    for (qsizetype i = 0; i < builtIn.size(); ++i)
        distinct.insert(HotkeyAppRuleCatalogue::rowName(builtIn, i));
    EXPECT_EQ(distinct.size(), builtIn.size());
}

} // namespace
