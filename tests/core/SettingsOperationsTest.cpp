// SPDX-License-Identifier: MIT
// Operations over several preferences: the factory reset (with the key in the
// real keyring), launch at login, the per-application rules, the dictionary
// selection, the effective language and the recognition style prompts.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "platform/KeychainSecretStore.h"
#include "platform/RunningApplications.h"
#include "platform/XdgAutostartLoginItem.h"
#include "support/TestUtil.h"
#include "tests/core/ProcessRestart.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qrv;

namespace {

const QString kAppId = QStringLiteral("com.kelto.Quorvellantis");

class SettingsOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::freshConfigFolder();
        QFile::remove(legacyConfigPath());
        launch();
    }

    // The app quits and starts again, reading what it left on disk.
    void relaunch()
    {
        m_settings.reset();
        test::restartFromDisk();
        launch();
    }

    void launch(bool supportsLocalModels = true)
    {
        AppSettingsEnvironment environment;
        environment.keyring = &m_keyring;
        environment.legacyConfigFolder = test::testTempDir();
        environment.loginItem = &m_loginItem;
        environment.supportsLocalModels = supportsLocalModels;
        environment.recommendedWhisperModel = QStringLiteral("base");
        environment.systemDefaultLanguage = InterfaceLanguage::russian;
        environment.trimHistory = [this](int limit) { m_trims.push_back(limit); };
        m_settings = std::make_unique<AppSettings>(std::move(environment));
        ASSERT_TRUE(test::waitUntil([&] { return m_settings->secretStore().isSettled(); }));
    }

    QString legacyConfigPath() const { return test::testTempDir() + QStringLiteral("/config.json"); }

    KeychainSecretStore m_keyring;
    XdgAutostartLoginItem m_loginItem{kAppId, QStringLiteral("Quorvellantis"), QStringLiteral("/opt/qrv/quorvellantis")};
    std::vector<int> m_trims;
    std::unique_ptr<AppSettings> m_settings;
};

TEST_F(SettingsOperationsTest, ResetAllForgetsTheKeyThePreferencesAndEveryStore)
{
    AppSettings& s = *m_settings;
    std::optional<OpenAIKeyStorage::Update> update;
    s.setOpenAIKey(QStringLiteral("sk-reset-me"), [&](auto u) { update = u; });
    ASSERT_TRUE(test::waitUntil([&] { return update.has_value(); }));
    ASSERT_TRUE(s.isOpenAIKeyStored());
    QFile config(legacyConfigPath());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"openAIKey":"sk-old"})");
    config.close();

    s.setMicrophoneGain(3.0);
    s.setRecognitionLanguage(RecognitionLanguage::english);
    s.setSelectedMicrophoneUID(QStringLiteral("usb-mic"));
    s.setEnabledDictionaries(QStringLiteral("security"));
    s.setDeveloperModeEnabled(true);
    s.setInterfaceLanguage(InterfaceLanguage::english);
    s.setLaunchAtLogin(false);
    s.setIsMainOnboardingActive(true);
    s.store().setValue("transcriptionHistoryItems", QByteArray("[]"));
    s.store().setValue("analytics.app.firstLaunch", true);

    std::vector<QString> resetStores;
    s.registerResetParticipant(QStringLiteral("history"), [&] { resetStores.push_back("history"); });
    s.registerResetParticipant(QStringLiteral("projects"), [&] { resetStores.push_back("projects"); });

    s.resetAll();

    EXPECT_EQ(resetStores, (std::vector<QString>{"history", "projects"}));
    ASSERT_TRUE(test::waitUntil([&] { return !s.isOpenAIKeyStored(); }));
    EXPECT_FALSE(QFile::exists(legacyConfigPath()));
    EXPECT_FALSE(s.hasOpenAIKey());
    EXPECT_EQ(s.storedOpenAIKey()(), QString());
    EXPECT_DOUBLE_EQ(s.microphoneGain(), 1.0);
    EXPECT_EQ(s.recognitionLanguage(), RecognitionLanguage::automatic);
    EXPECT_EQ(s.selectedMicrophoneUID(), std::nullopt);
    EXPECT_EQ(s.interfaceLanguage(), InterfaceLanguage::russian);
    EXPECT_EQ(s.transcriptionEngine(), TranscriptionEngine::local);
    EXPECT_EQ(s.whisperModel(), QStringLiteral("base"));
    EXPECT_TRUE(s.isMainOnboardingActive()) << "the guided tour is left as it is";
    EXPECT_TRUE(s.launchAtLogin()) << "registered again as on a first launch";
    EXPECT_TRUE(m_loginItem.isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !m_trims.empty(); }));
    EXPECT_EQ(m_trims.back(), 3);

    // The file holds what the reset wrote, and nothing of other parts.
    QSettings file(AppPaths::settingsFilePath(), QSettings::IniFormat);
    const QStringList keys = file.allKeys();
    EXPECT_FALSE(keys.contains("transcriptionHistoryItems"));
    EXPECT_FALSE(keys.contains("analytics.app.firstLaunch"));
    EXPECT_FALSE(keys.contains("selectedMicrophoneUID"));
    EXPECT_TRUE(keys.contains("didApplyAutoPasteEnabledDefault"));
    EXPECT_TRUE(keys.contains("didApplyLaunchAtLoginDefault"));
    EXPECT_EQ(file.value("microphoneGain").toDouble(), 1.0);
    EXPECT_EQ(file.value("enabledDictionaries").toString(), QString());
    EXPECT_EQ(file.value("interfaceLanguage").toString(), "ru");

    // And the next launch sees a fresh install.
    relaunch();
    EXPECT_FALSE(m_settings->isOpenAIKeyStored());
    EXPECT_EQ(m_settings->recognitionLanguage(), RecognitionLanguage::automatic);
}

TEST_F(SettingsOperationsTest, LaunchAtLoginSwitchesTheAutostartEntry)
{
    AppSettings& s = *m_settings;
    ASSERT_TRUE(s.launchAtLogin()) << "a first launch registers the entry";
    QFile entry(m_loginItem.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray content = entry.readAll();
    EXPECT_THAT(content.toStdString(), ::testing::HasSubstr("Exec=/opt/qrv/quorvellantis\n"));
    EXPECT_THAT(content.toStdString(), ::testing::HasSubstr("Type=Application\n"));

    s.setLaunchAtLogin(false);
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_FALSE(QFile::exists(m_loginItem.entryPath()));
    EXPECT_EQ(s.launchAtLoginError(), std::nullopt);

    // A later launch keeps the user's choice.
    relaunch();
    EXPECT_FALSE(m_settings->launchAtLogin());

    m_settings->setLaunchAtLogin(true);
    EXPECT_TRUE(m_settings->launchAtLogin());
    QSignalSpy errors(m_settings.get(), &AppSettings::launchAtLoginErrorChanged);
    m_settings->setLaunchAtLogin(true);
    EXPECT_TRUE(m_settings->launchAtLogin());
    EXPECT_EQ(m_settings->launchAtLoginError(), std::nullopt);
}

TEST_F(SettingsOperationsTest, AFailedRegistrationIsPublishedAndSuccessClearsIt)
{
    m_settings->setLaunchAtLogin(false);
    // A file where the autostart folder should be: the entry cannot be written.
    const QString folder = QFileInfo(m_loginItem.entryPath()).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    m_settings->setLaunchAtLogin(true);
    EXPECT_FALSE(m_settings->launchAtLogin());
    EXPECT_EQ(m_settings->launchAtLoginError(), QStringLiteral("settings.launch_at_login.register_failed"));

    ASSERT_TRUE(QFile::remove(folder));
    m_settings->setLaunchAtLogin(true);
    EXPECT_TRUE(m_settings->launchAtLogin());
    EXPECT_EQ(m_settings->launchAtLoginError(), std::nullopt);
}

TEST_F(SettingsOperationsTest, TheAppCheckboxSetsTheFlagOfTheCurrentMode)
{
    AppSettings& s = *m_settings;
    auto rule = [&](const QString& id) {
        for (const HotkeyAppRule& r : s.hotkeyAppRules())
            if (r.bundleIdentifier == id)
                return r;
        return HotkeyAppRule{};
    };
    s.setHotkeyAppRule(QStringLiteral("firefox"), false);
    EXPECT_FALSE(rule("firefox").isEnabled);
    EXPECT_FALSE(rule("firefox").isBlocked);

    s.setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
    s.setHotkeyAppRule(QStringLiteral("firefox"), true);
    EXPECT_TRUE(rule("firefox").isBlocked);
    EXPECT_FALSE(rule("firefox").isEnabled) << "the other mode's flag stays";

    const QList<HotkeyAppRule> before = s.hotkeyAppRules();
    QSignalSpy spy(&s, &AppSettings::hotkeyAppRulesChanged);
    s.setHotkeyAppRule(QStringLiteral("no.such.app"), true);
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(s.hotkeyAppRules(), before);

    relaunch();
    EXPECT_TRUE(m_settings->hotkeyAppRules().contains(HotkeyAppRule{"firefox", "Firefox", false, true, false}));
}

TEST_F(SettingsOperationsTest, RefreshingRunningAppsMarksThemAndKeepsEveryRule)
{
    AppSettings& s = *m_settings;
    s.setHotkeyAppRule(QStringLiteral("firefox"), false);
    const QList<RunningApplication> running = {
        {QStringLiteral("firefox"), QStringLiteral("Firefox Web Browser"), true},
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), true},
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal 2"), true},
        {QStringLiteral("plank"), QStringLiteral("Plank"), false},
        {QString(), QStringLiteral("Nameless"), true},
        {QStringLiteral("xeyes"), QString(), true},
    };
    s.refreshRunningHotkeyApps(running);
    const QList<HotkeyAppRule> rules = s.hotkeyAppRules();
    EXPECT_EQ(rules.size(), HotkeyAppRule::defaultRules().size() + 2);
    EXPECT_TRUE(rules.contains(HotkeyAppRule{"firefox", "Firefox Web Browser", false, false, true}))
        << "a running built-in app shows running and keeps its marks";
    EXPECT_TRUE(rules.contains(HotkeyAppRule{"org.gnome.Terminal", "Terminal", false, false, true}));
    EXPECT_TRUE(rules.contains(HotkeyAppRule{"xeyes", "xeyes", false, false, true}));
    for (const HotkeyAppRule& r : rules)
        EXPECT_NE(r.bundleIdentifier, QStringLiteral("plank")) << "background apps get no rule";
    QStringList names;
    for (const HotkeyAppRule& r : rules)
        names << r.displayName;
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
    });
    EXPECT_EQ(names, sorted);

    // Apps that quit stay in the list, not running.
    s.refreshRunningHotkeyApps({});
    const QList<HotkeyAppRule> after = s.hotkeyAppRules();
    EXPECT_EQ(after.size(), rules.size());
    for (const HotkeyAppRule& r : after)
        EXPECT_FALSE(r.isRunning) << r.bundleIdentifier.toStdString();
}

TEST_F(SettingsOperationsTest, DictionarySelectionKeepsOrderAndSkipsNeedlessWrites)
{
    AppSettings& s = *m_settings;
    QSignalSpy writes(&s, &AppSettings::enabledDictionariesChanged);
    s.setDictionary(QStringLiteral("development"), true);
    s.setDictionary(QStringLiteral("marketing"), true);
    EXPECT_EQ(writes.size(), 2);
    s.setDictionary(QStringLiteral("developer"), true);
    EXPECT_EQ(writes.size(), 2) << "the older id of an enabled category changes nothing";
    s.setDictionary(QStringLiteral("security"), false);
    EXPECT_EQ(writes.size(), 3) << "disabling what is not there still writes";
    EXPECT_EQ(s.enabledDictionaries(), QStringLiteral("development,marketing"));
    s.setDictionary(QStringLiteral("designer"), true);
    s.setDictionary(QStringLiteral("development"), false);
    EXPECT_EQ(s.enabledDictionaryIDs(), (QStringList{"marketing", "design"}));
}

TEST(DictionaryIds, NormaliseToKnownIdsOnceInFirstSeenOrder)
{
    EXPECT_EQ(AppSettings::normalizeDictionaryIDs(QStringLiteral(" developer,marketing,, security,developer,astrology")),
              QStringLiteral("development,marketing,security"));
    EXPECT_EQ(AppSettings::normalizeDictionaryIDs(QStringLiteral("aiPrompting,productManager,designer,infrastructure")),
              QStringLiteral("ai-llm,product,design,infrastructure"));
    EXPECT_EQ(AppSettings::normalizeDictionaryIDs(QStringLiteral("Developer,ai-LLM")), QString());
    EXPECT_EQ(AppSettings::normalizeDictionaryIDs(QString()), QString());
}

TEST_F(SettingsOperationsTest, AutomaticResolvesToTheInterfaceLanguage)
{
    AppSettings& s = *m_settings;
    const std::vector<std::pair<InterfaceLanguage, RecognitionLanguage>> rows = {
        {InterfaceLanguage::russian, RecognitionLanguage::russian},
        {InterfaceLanguage::english, RecognitionLanguage::english},
        {InterfaceLanguage::ukrainian, RecognitionLanguage::ukrainian},
    };
    for (const auto& [interface, expected] : rows) {
        s.setInterfaceLanguage(interface);
        EXPECT_EQ(s.effectiveLanguage(RecognitionLanguage::automatic), expected);
        EXPECT_EQ(s.effectiveLanguage(RecognitionLanguage::english), RecognitionLanguage::english);
    }
}

TEST(RecognitionPrompts, GiveTheTextOfEachEngineAndLanguage)
{
    const QString russian = QStringLiteral("Привет! Как дела? Он сказал: «Сделаем это сегодня — пока есть время».");
    EXPECT_EQ(AppSettings::localRecognitionPrompt(RecognitionLanguage::russian), russian);
    EXPECT_EQ(AppSettings::localRecognitionPrompt(RecognitionLanguage::automatic), russian);
    EXPECT_EQ(AppSettings::cloudRecognitionPrompt(RecognitionLanguage::automatic),
              QStringLiteral("Привет! Как дела? Він сказав: \"Зробимо це сьогодні\". Hello! How are you?"));
    EXPECT_TRUE(AppSettings::localRecognitionPrompt(RecognitionLanguage::english)->endsWith(QStringLiteral(".\".")));
    EXPECT_TRUE(AppSettings::cloudRecognitionPrompt(RecognitionLanguage::russian)->startsWith(russian));
    EXPECT_TRUE(AppSettings::cloudRecognitionPrompt(RecognitionLanguage::ukrainian)->endsWith(QStringLiteral("погоду.")));
    EXPECT_TRUE(AppSettings::localRecognitionPrompt(RecognitionLanguage::ukrainian)->contains(QChar(0x2014)));
}

} // namespace
