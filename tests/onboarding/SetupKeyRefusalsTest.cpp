// SPDX-License-Identifier: MIT
// The setup's key step checking a key the keyring already holds, against a
// local stand-in of the API's model list that refuses it in the shapes
// proxies, gateways and OpenAI itself use, with the real keyring daemon:
// only OpenAI's word that the key is wrong removes the stored key.
#include "onboarding/FirstRunSetup.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/TranscriptionError.h"
#include "permissions/PermissionsService.h"
#include "platform/KeychainSecretStore.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/ModelsAndKeyTest.h"
#include "support/OpenAIRefusals.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace qrv;
using namespace qrv::test;

namespace {

const QString kStoredKey = QStringLiteral("sk-stored-0a1b2c3d4e5f");

class SetupKeyRefusals : public ModelsAndKeyTest, public ::testing::WithParamInterface<RefusalAnswer> {
protected:
    void SetUp() override
    {
        ModelsAndKeyTest::SetUp();
        QFile::remove(AppPaths::settingsFilePath());
        const RefusalAnswer& refusal = GetParam();
        m_openAI.server().Get("/v1/models", [&refusal](const httplib::Request&, httplib::Response& response) {
            response.status = refusal.status;
            if (refusal.status == 429)
                response.set_header("Retry-After", "7200");
            response.set_content(refusal.body, refusal.contentType);
        });
        m_openAI.start();
        qputenv("QRV_OPENAI_BASE_URL", m_openAI.baseUrl().toUtf8());
        m_settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        m_permissions = std::make_unique<PermissionsService>(
            PermissionProbes{[] {
                                 return InputCapabilities{true, true};
                             },
                             [](const QString&) { return MicrophoneAuthorization::authorized; },
                             [](const QString&) { return true; }},
            m_clock);
        ASSERT_NO_FATAL_FAILURE(makeModelsAndKey(keyring(), AppPaths::dataFolder(), kTiny));
    }

    void TearDown() override
    {
        m_setup.reset();
        ModelsAndKeyTest::TearDown();
        qunsetenv("QRV_OPENAI_BASE_URL");
    }

    // One keyring client for the whole program, never destroyed: a keyring
    // call still under way when a test ends must not find it gone.
    static KeychainSecretStore& keyring()
    {
        static auto* store = new KeychainSecretStore;
        return *store;
    }

    // What the keyring item holds, read from the daemon itself.
    static QString keyringItem()
    {
        std::optional<SecretReadResult> result;
        keyring().read(AppKeychainSecretStore::kService, AppKeychainSecretStore::kAccount,
                       [&](SecretReadResult r) { result = std::move(r); });
        if (!waitUntil([&] { return result.has_value(); }) || result->status != SecretStatus::Ok)
            return QString();
        return QString::fromUtf8(result->data);
    }

    // The setup on its key step, on the cloud path, as a user reaches it.
    FirstRunSetup& setupOnTheKeyStep()
    {
        m_setup = std::make_unique<FirstRunSetup>(
            FirstRunSetupParts{*m_settings, *m_permissions, *m_models, *m_whisper, *m_translation, *m_keys, m_clock,
                               [] { return x86v3Machine(QStringLiteral("AMD Ryzen 5 5600"), 6); },
                               [](const QUrl&) { return true; }, [] {}});
        FirstRunSetup& s = *m_setup;
        s.handleAppear();
        s.handlePrimaryAction();
        s.setAcceptedLicenseAgreement(true);
        s.handlePrimaryAction();
        s.handlePrimaryAction();
        EXPECT_EQ(s.step(), SetupStep::mode);
        s.selectMode(SetupMode::cloud);
        s.handlePrimaryAction();
        return s;
    }

    LocalHttpServer m_openAI;
    ManualClock m_clock;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<PermissionsService> m_permissions;
    std::unique_ptr<FirstRunSetup> m_setup;
};

} // namespace

TEST_P(SetupKeyRefusals, OnlyOpenAIsWordThatTheKeyIsWrongRemovesTheStoredKey)
{
    const RefusalAnswer& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(storeKey(kStoredKey));
    ASSERT_EQ(keyringItem(), kStoredKey);

    for (const InterfaceLanguage language :
         {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        m_settings->setInterfaceLanguage(language);
        FirstRunSetup& s = setupOnTheKeyStep();
        ASSERT_EQ(s.step(), SetupStep::cloudKey);
        ASSERT_TRUE(waitUntil([&s] { return s.apiKeyInput() == kStoredKey; })) << "the stored key fills the field";
        s.handlePrimaryAction();
        ASSERT_TRUE(waitUntil([&s] { return !s.isValidatingOpenAIKey(); }));
        EXPECT_EQ(s.step(), SetupStep::cloudKey);

        if (c.deletesTheKey()) {
            EXPECT_EQ(s.openAIKeyProblem(), OpenAIKeyEntry::Problem::Invalid);
            EXPECT_EQ(keyringItem(), QString()) << "OpenAI's word that the key is wrong removes it";
            return;
        }
        ASSERT_EQ(keyringItem(), kStoredKey) << "the keyring still holds the key";
        EXPECT_EQ(s.apiKeyInput(), kStoredKey);
        if (c.kind == RefusalKind::requestRefused) {
            EXPECT_EQ(s.openAIKeyProblem(), c.isRegionRefusal() ? OpenAIKeyEntry::Problem::CheckRegionRefused
                                                                : OpenAIKeyEntry::Problem::CheckRequestRefused);
            EXPECT_EQ(s.openAIKeyValidationError(), keyCheckRefusalMessage(c, language));
            ASSERT_TRUE(s.openAIKeyValidationError().has_value());
            EXPECT_TRUE(s.openAIKeyValidationError()->contains(c.shown)) << "OpenAI's words as they came";
            if (language != InterfaceLanguage::english) {
                EXPECT_EQ(appsEnglishIn(*s.openAIKeyValidationError(), c.shown), QString())
                    << s.openAIKeyValidationError()->toStdString();
            }
            continue;
        }
        EXPECT_EQ(s.openAIKeyProblem(), OpenAIKeyEntry::Problem::CheckAnsweredInPlace);
        EXPECT_EQ(s.openAIKeyValidationError(),
                  withServiceDetail(localizedString(QStringLiteral("openai_key_check_proxy_page"), language), c.shown,
                                    language, DetailSource::page));
        if (language == InterfaceLanguage::english) {
            EXPECT_TRUE(s.openAIKeyValidationError()->contains(QStringLiteral("a proxy or another network device")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupKeyRefusals, ::testing::ValuesIn(refusalAnswers()), RefusalAnswerName());

// Too many requests, with a wait of two hours asked for: the step tells the
// wait as the dictation's notice does, not as "a little later".
class SetupKeyWait : public SetupKeyRefusals {};

TEST_P(SetupKeyWait, ALongWaitIsToldAsTheDictationsNoticeTellsIt)
{
    ASSERT_NO_FATAL_FAILURE(storeKey(kStoredKey));
    for (const InterfaceLanguage language :
         {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        m_settings->setInterfaceLanguage(language);
        FirstRunSetup& s = setupOnTheKeyStep();
        ASSERT_EQ(s.step(), SetupStep::cloudKey);
        ASSERT_TRUE(waitUntil([&s] { return s.apiKeyInput() == kStoredKey; }));
        s.handlePrimaryAction();
        ASSERT_TRUE(waitUntil([&s] { return !s.isValidatingOpenAIKey(); }));
        EXPECT_EQ(s.openAIKeyProblem(), OpenAIKeyEntry::Problem::CheckRateLimited);
        const std::optional<QString> said = s.openAIKeyValidationError();
        ASSERT_TRUE(said.has_value());
        EXPECT_EQ(*said, localizedText(QStringLiteral("openai_key_check_rate_limited_hours"), {QStringLiteral("2")},
                                       language));
        // The same wait in the same words as the dictation's notice.
        const QString notice = localizedText(QStringLiteral("transcription.error.rate_limited_hours"),
                                             {QStringLiteral("429"), QStringLiteral("2")}, language);
        const QString wait = notice.mid(notice.lastIndexOf(QStringLiteral(". ")) + 2);
        EXPECT_TRUE(said->endsWith(wait)) << said->toStdString() << " | " << wait.toStdString();
        EXPECT_EQ(keyringItem(), kStoredKey);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoHours, SetupKeyWait,
    ::testing::Values(
        RefusalAnswer{"TooManyRequestsForTwoHours", 429, "application/json",
                      R"({"error":{"message":"Rate limit reached","type":"requests","code":"rate_limit_exceeded"}})",
                      RefusalKind::other}),
    RefusalAnswerName());
