// SPDX-License-Identifier: MIT
// The setup's key step checking a key the keyring already holds, against a
// local stand-in of the API's model list that refuses it in the shapes
// proxies, gateways and OpenAI itself use, with the real keyring daemon:
// only OpenAI's own refusal removes the stored key.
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

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace qrv;
using namespace qrv::test;

namespace {

const QString kStoredKey = QStringLiteral("sk-stored-0a1b2c3d4e5f");

// OpenAI's answer to a key it does not accept.
const char* const kOpenAIRefusal =
    R"({"error":{"message":"Incorrect API key provided: sk-stor*****4e5f. You can find your API key at )"
    R"(https://platform.openai.com/account/api-keys.","type":"invalid_request_error","param":null,)"
    R"("code":"invalid_api_key"}})";

struct Refusal {
    const char* name;
    int status;
    const char* contentType;
    std::string body;
    bool keyRemoved;
    // The page's title shown after the message ("" for none).
    QString pageTitle = {};
};

// A captive portal's page: the title, then enough inline styles to pass
// 45 KB.
std::string portalPage()
{
    std::string page = "<!doctype html><html lang=\"en\"><head><title>Sign in to Guest Wi-Fi</title><style>";
    while (page.size() < 45 * 1024)
        page += "form input[type=submit]{background:#0a66c2;color:#fff;border-radius:4px;padding:8px 16px}\n";
    return page + "</style></head><body><form>Accept the terms</form></body></html>";
}

class SetupKeyRefusals : public ModelsAndKeyTest, public ::testing::WithParamInterface<Refusal> {
protected:
    void SetUp() override
    {
        ModelsAndKeyTest::SetUp();
        QFile::remove(AppPaths::settingsFilePath());
        const Refusal refusal = GetParam();
        m_openAI.server().Get("/v1/models", [refusal](const httplib::Request&, httplib::Response& response) {
            response.status = refusal.status;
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

TEST_P(SetupKeyRefusals, OnlyOpenAIsOwnRefusalRemovesTheStoredKey)
{
    const Refusal c = GetParam();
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

        if (c.keyRemoved) {
            EXPECT_EQ(s.openAIKeyProblem(), OpenAIKeyEntry::Problem::Invalid);
            EXPECT_EQ(keyringItem(), QString()) << "OpenAI's own refusal removes the key";
            return;
        }
        ASSERT_EQ(keyringItem(), kStoredKey) << "the keyring still holds the key";
        EXPECT_EQ(s.apiKeyInput(), kStoredKey);
        EXPECT_EQ(s.openAIKeyProblem(), OpenAIKeyEntry::Problem::CheckAnsweredInPlace);
        EXPECT_EQ(s.openAIKeyValidationError(),
                  withServiceDetail(localizedString(QStringLiteral("openai_key_check_proxy_page"), language),
                                    c.pageTitle, language, DetailSource::page));
        if (language == InterfaceLanguage::english) {
            EXPECT_TRUE(s.openAIKeyValidationError()->contains(QStringLiteral("a proxy or another network device")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SetupKeyRefusals,
    ::testing::Values(Refusal{"APortalsForbiddenPageOf45KbKeepsTheKeyAndShowsItsTitle", 403, "text/html", portalPage(),
                              false, QStringLiteral("Sign in to Guest Wi-Fi")},
                      Refusal{"AGatewaysPlainTextUnauthorisedKeepsTheKey", 401, "text/plain; charset=utf-8",
                              "Unauthorized\n", false},
                      Refusal{"AGatewaysOwnJsonUnauthorisedKeepsTheKey", 401, "application/json",
                              R"({"message":"Unauthorized"})", false},
                      Refusal{"AnUnauthorisedBodyOverTheCapKeepsTheKey", 401, "application/json",
                              std::string(40 * 1024, '\n') + kOpenAIRefusal, false},
                      Refusal{"OpenAIsOwnUnauthorisedRemovesTheKey", 401, "application/json", kOpenAIRefusal, true}),
    [](const auto& info) { return std::string(info.param.name); });
