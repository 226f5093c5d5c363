// SPDX-License-Identifier: MIT
#pragma once

// The setup over the app's own parts: the settings file of a fresh home, the
// Whisper model store against a local model hub, the translation models
// folder, the key storage over an in-memory keyring, a permission monitor
// over probes the test sets, and a local stand-in for the OpenAI key check
// (a key's fate is in its name: sk-good, sk-other and sk-slow are accepted,
// sk-slow only once the test lets it go, sk-down meets a server error,
// sk-busy too many requests (Retry-After: 20), sk-busier the same with
// Retry-After: 180, sk-spent the account's quota
// used up, sk-proxied a proxy's page, sk-proxied-again another page of it
// with another title, sk-refused-<n> the refusal refusalAnswers()[n]; any
// other key is refused).
#include "onboarding/FirstRunSetup.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "onboarding/SetupRecord.h"
#include "permissions/PermissionsService.h"
#include "support/FakeSecretStore.h"
#include "support/HandlerGate.h"
#include "support/ManualClock.h"
#include "support/ModelsAndKeyTest.h"
#include "support/OpenAIRefusals.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace qrv::test {

inline HardwareProfile capableMachine()
{
    return x86v3Machine(QStringLiteral("AMD Ryzen 5 5600"), 6);
}

inline HardwareProfile oldMachine()
{
    HardwareProfile profile = capableMachine();
    profile.chipFamily = ChipFamily::x86_64_v2;
    profile.chipDisplayName = QStringLiteral("Intel Core i5-2400");
    return profile;
}

class SetupFixture : public ModelsAndKeyTest {
protected:
    void SetUp() override
    {
        ModelsAndKeyTest::SetUp();
        QFile::remove(AppPaths::settingsFilePath());
        QDir(AppPaths::dataFolder()).removeRecursively();

        // The key check's stand-in: a key's fate is in its name.
        m_openAI.server().Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string auth = request.get_header_value("Authorization");
            m_checkedKeys.push_back(QString::fromStdString(auth));
            if (auth == "Bearer sk-slow")
                m_slowCheck.waitOpen();
            if (const std::string refused = "Bearer sk-refused-"; auth.starts_with(refused)) {
                const RefusalAnswer& answer = refusalAnswers().at(std::stoul(auth.substr(refused.size())));
                response.status = answer.status;
                response.set_content(answer.body, answer.contentType);
                return;
            }
            if (auth == "Bearer sk-good" || auth == "Bearer sk-slow" || auth == "Bearer sk-other")
                response.status = 200;
            else if (auth == "Bearer sk-down")
                response.status = 503;
            else if (auth == "Bearer sk-busy" || auth == "Bearer sk-busier" || auth == "Bearer sk-spent"
                     || auth == "Bearer sk-proxied" || auth == "Bearer sk-proxied-again")
                response.status = auth.starts_with("Bearer sk-proxied") ? 502 : 429;
            else
                response.status = 401;
            if (auth == "Bearer sk-busy" || auth == "Bearer sk-busier") {
                response.set_header("Retry-After", auth == "Bearer sk-busy" ? "20" : "180");
                response.set_content(R"({"error":{"message":"Rate limit reached","code":"rate_limit_exceeded"}})",
                                     "application/json");
            } else if (auth == "Bearer sk-spent") {
                response.set_content(R"({"error":{"message":"You exceeded your current quota",)"
                                     R"("type":"insufficient_quota","code":"insufficient_quota"}})",
                                     "application/json");
            } else if (auth == "Bearer sk-proxied") {
                response.set_content("<html><head><title>502 Bad Gateway</title></head></html>", "text/html");
            } else if (auth == "Bearer sk-proxied-again") {
                response.set_content("<html><head><title>Gateway Timeout</title></head></html>", "text/html");
            } else if (response.status == 401) {
                response.set_content(kOpenAIInvalidKeyJson, "application/json");
            } else {
                response.set_content("{\"data\":[]}", "application/json");
            }
        });
        m_openAI.start();
        qputenv("QRV_OPENAI_BASE_URL", m_openAI.baseUrl().toUtf8());

        m_settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        m_permissions = std::make_unique<PermissionsService>(
            PermissionProbes{[this] {
                                 return InputCapabilities{m_canInject, m_canObserve};
                             },
                             [this](const QString&) { return m_microphone; }, [](const QString&) { return true; }},
            m_clock);
        makeModelsAndKey(m_keyring, AppPaths::dataFolder(), kTiny);
    }

    void TearDown() override
    {
        m_slowCheck.open();
        m_setup.reset();
        ModelsAndKeyTest::TearDown();
    }

    FirstRunSetupParts parts()
    {
        return FirstRunSetupParts{*m_settings,
                                  *m_permissions,
                                  *m_models,
                                  *m_whisper,
                                  *m_translation,
                                  *m_keys,
                                  m_clock,
                                  [this] { return m_profile; },
                                  [this](const QUrl& url) {
                                      m_opened << url;
                                      return m_browserFound;
                                  },
                                  [this] { ++m_doneCalls; }};
    }

    // The setup the test drives, shown (made on first use).
    FirstRunSetup& setup()
    {
        if (!m_setup) {
            m_setup = std::make_unique<FirstRunSetup>(parts());
            m_setup->handleAppear();
        }
        return *m_setup;
    }

    void grantAll()
    {
        m_canInject = m_canObserve = true;
        m_microphone = MicrophoneAuthorization::authorized;
        m_permissions->refresh();
    }

    // From the welcome page to the page after the mode step.
    void walkThroughMode(SetupMode mode, FirstRunSetup* target = nullptr)
    {
        grantAll();
        FirstRunSetup& s = target ? *target : setup();
        s.handlePrimaryAction();
        s.setAcceptedLicenseAgreement(true);
        s.handlePrimaryAction();
        s.handlePrimaryAction();
        ASSERT_EQ(s.step(), SetupStep::mode);
        s.selectMode(mode);
        s.handlePrimaryAction();
    }

    QVariant stored(const QString& key) const { return AppPaths::openSettings()->value(key); }

    void installTranslationModel(LocalTranslationModel model)
    {
        const QString folder = TranslationModelStore::modelFolder(model);
        QDir().mkpath(folder);
        for (const QString& file : localTranslationModelFiles()) {
            QFile out(folder + u'/' + file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("x");
        }
        m_translation->refreshModelStates();
    }

    QStringList partialFiles() const
    {
        QStringList found;
        QDirIterator it(repository(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QStringLiteral(".incomplete")))
                found << path;
        }
        return found;
    }

    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), m_settings->interfaceLanguage());
    }

    void releaseHub()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

    LocalHttpServer m_openAI;
    HandlerGate m_slowCheck;
    std::vector<QString> m_checkedKeys;
    ManualClock m_clock;
    bool m_canInject = false;
    bool m_canObserve = false;
    MicrophoneAuthorization m_microphone = MicrophoneAuthorization::notDetermined;
    HardwareProfile m_profile = capableMachine();
    FakeSecretStore m_keyring;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<PermissionsService> m_permissions;
    std::unique_ptr<FirstRunSetup> m_setup;
    QList<QUrl> m_opened;
    bool m_browserFound = true; // whether the desktop finds a browser for a link
    int m_doneCalls = 0;
};

} // namespace qrv::test
