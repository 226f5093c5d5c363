// SPDX-License-Identifier: MIT
// Pictures of the help window, both legal documents, the permissions sheet,
// the OpenAI-key help and the what's-new panel of this version in the three
// interface languages, written under the build tree
// (artifacts/utility_windows/) for people to look at; each also checks that
// no text is cut off.
#include "core/AppSettings.h"
#include "dictation/PermissionsService.h"
#include "utility_windows/UtilityWindowSpec.h"
#include "utility_windows/ui/HelpView.h"
#include "utility_windows/ui/UtilityWindowPresenting.h"
#include "utility_windows/ui/UtilityWindowRegistry.h"
#include "utility_windows/ui/WhatsNewPresenter.h"

#include "support/ScreenshotChecks.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

void save(QWidget* window, const QString& name, InterfaceLanguage language)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    const std::string where = (name + QLatin1Char('-') + rawValue(language)).toStdString();
    test::expectNothingClipped(window, where);
    const QString path = test::artifactsDir(QStringLiteral("utility_windows")) + QLatin1Char('/') + name
                         + QLatin1Char('-') + rawValue(language) + QStringLiteral(".png");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

class Screenshots : public ::testing::TestWithParam<InterfaceLanguage> {
protected:
    Screenshots()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = GetParam();
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(GetParam());
    }

    QWidget* window(const QString& id) { return registry.window(id); }

    std::unique_ptr<AppSettings> settings;
    UtilityWindowRegistry registry;
};

} // namespace

TEST_P(Screenshots, EveryUtilityWindow)
{
    const InterfaceLanguage language = GetParam();
    PermissionsService& permissions = PermissionsService::shared();
    presentHelpWindow(registry, permissions, *settings, {}, {});
    save(window(UtilityWindowId::help), QStringLiteral("help"), language);
    auto* help = qobject_cast<HelpView*>(registry.window(UtilityWindowId::help)->content());
    ASSERT_NE(help, nullptr);
    help->revealPermissions();
    QCoreApplication::processEvents();
    save(window(UtilityWindowId::help), QStringLiteral("help-permissions"), language);
    registry.close(UtilityWindowId::help);

    presentLegalDocumentWindow(registry, *settings, LegalDocument::licenseAgreement);
    save(window(UtilityWindowId::licenseAgreement), QStringLiteral("legal-license"), language);
    presentLegalDocumentWindow(registry, *settings, LegalDocument::thirdPartyNotices);
    save(window(UtilityWindowId::thirdPartyNotices), QStringLiteral("legal-notices"), language);
    registry.close(UtilityWindowId::licenseAgreement);
    registry.close(UtilityWindowId::thirdPartyNotices);

    presentPermissionsWindow(registry, permissions, *settings, {}, {});
    save(window(UtilityWindowId::permissions), QStringLiteral("permissions"), language);
    registry.close(UtilityWindowId::permissions);

    presentOpenAIKeyHelpWindow(registry, *settings, {});
    save(window(UtilityWindowId::openAIKeyHelp), QStringLiteral("openai-key-help"), language);
    registry.close(UtilityWindowId::openAIKeyHelp);

    QSettings store(test::testTempDir() + QStringLiteral("/whats-new.ini"), QSettings::IniFormat);
    WhatsNewPresenter whatsNew(store, *settings, WhatsNewLibrary(), [] { return QStringLiteral(QRV_APP_VERSION); });
    whatsNew.showManually();
    ASSERT_NE(whatsNew.window(), nullptr);
    save(whatsNew.window(), QStringLiteral("whats-new"), language);
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
