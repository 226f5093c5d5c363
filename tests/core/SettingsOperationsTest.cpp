// SPDX-License-Identifier: MIT
// Operations over several preferences: the factory reset (with the key in the
// real keyring and the login entry), the dictionary selection, the effective
// language and the recognition style prompts.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/LoginItemSetting.h"
#include "core/OpenAIKeyStorage.h"
#include "platform/KeychainSecretStore.h"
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
        m_openAIKey.reset();
        m_loginItemSetting.reset();
        m_settings.reset();
        test::restartFromDisk();
        launch();
    }

    void launch(bool supportsLocalModels = true)
    {
        AppSettingsEnvironment environment;
        environment.supportsLocalModels = supportsLocalModels;
        environment.recommendedWhisperModel = QStringLiteral("base");
        environment.systemDefaultLanguage = InterfaceLanguage::russian;
        environment.trimHistory = [this](int limit) { m_trims.push_back(limit); };
        m_settings = std::make_unique<AppSettings>(std::move(environment));
        // As the app starts: the login entry, then the key and its reset.
        m_loginItemSetting = std::make_unique<LoginItemSetting>(&m_loginItem, *m_settings);
        m_openAIKey = std::make_unique<OpenAIKeyStorage>(m_keyring, test::testTempDir(), StoredDataFailureRecorder{});
        m_openAIKey->migrateLegacyKey();
        m_settings->registerResetParticipant(QStringLiteral("OpenAI key"), [this] { m_openAIKey->removeAll(); });
        ASSERT_TRUE(test::waitUntil([&] { return m_openAIKey->isSettled(); }));
    }

    QString legacyConfigPath() const { return test::testTempDir() + QStringLiteral("/config.json"); }

    KeychainSecretStore m_keyring;
    XdgAutostartLoginItem m_loginItem{kAppId, QStringLiteral("Quorvellantis"),
                                      QStringLiteral("/opt/qrv/quorvellantis")};
    std::vector<int> m_trims;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<LoginItemSetting> m_loginItemSetting;
    std::unique_ptr<OpenAIKeyStorage> m_openAIKey;
};

TEST_F(SettingsOperationsTest, ResetAllForgetsTheKeyThePreferencesAndEveryStore)
{
    AppSettings& s = *m_settings;
    OpenAIKeyStorage& key = *m_openAIKey;
    LoginItemSetting& login = *m_loginItemSetting;
    std::optional<OpenAIKeyStorage::Update> update;
    key.setKey(QStringLiteral("sk-reset-me"), [&](auto u) { update = u; });
    ASSERT_TRUE(test::waitUntil([&] { return update.has_value(); }));
    ASSERT_TRUE(key.isStored());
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
    login.setLaunchAtLogin(false);
    s.setIsMainOnboardingActive(true);
    s.store().setValue("transcriptionHistoryItems", QByteArray("[]"));
    s.store().setValue("analytics.app.firstLaunch", true);

    std::vector<QString> resetStores;
    s.registerResetParticipant(QStringLiteral("history"), [&] { resetStores.push_back("history"); });
    s.registerResetParticipant(QStringLiteral("projects"), [&] { resetStores.push_back("projects"); });

    s.resetAll();

    EXPECT_EQ(resetStores, (std::vector<QString>{"history", "projects"}));
    ASSERT_TRUE(test::waitUntil([&] { return !key.isStored(); }));
    EXPECT_FALSE(QFile::exists(legacyConfigPath()));
    EXPECT_FALSE(key.hasUsableKey());
    EXPECT_EQ(key.keyProvider()(), QString());
    EXPECT_DOUBLE_EQ(s.microphoneGain(), 1.0);
    EXPECT_EQ(s.recognitionLanguage(), RecognitionLanguage::automatic);
    EXPECT_EQ(s.selectedMicrophoneUID(), std::nullopt);
    EXPECT_EQ(s.interfaceLanguage(), InterfaceLanguage::russian);
    EXPECT_EQ(s.transcriptionEngine(), TranscriptionEngine::local);
    EXPECT_EQ(s.whisperModel(), QStringLiteral("base"));
    EXPECT_TRUE(s.isMainOnboardingActive()) << "the guided tour is left as it is";
    EXPECT_TRUE(login.launchAtLogin()) << "registered again as on a first launch";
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
    EXPECT_FALSE(m_openAIKey->isStored());
    EXPECT_EQ(m_settings->recognitionLanguage(), RecognitionLanguage::automatic);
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
    EXPECT_EQ(AppSettings::normalizeDictionaryIDs(
                  QStringLiteral(" developer,marketing,, security,developer,astrology")),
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
    EXPECT_TRUE(
        AppSettings::cloudRecognitionPrompt(RecognitionLanguage::ukrainian)->endsWith(QStringLiteral("погоду.")));
    EXPECT_TRUE(AppSettings::localRecognitionPrompt(RecognitionLanguage::ukrainian)->contains(QChar(0x2014)));
}

} // namespace
