// SPDX-License-Identifier: MIT
// Pictures of the help window, both legal documents, the permissions sheet,
// the OpenAI-key help and the what's-new panel of this version in the three
// interface languages, written under the build tree
// (artifacts/utility_windows/) for people to look at; each also checks that
// no text is cut off.
#include "core/AppSettings.h"
#include "permissions/PermissionsService.h"
#include "shell/AppUtilityWindows.h"
#include "shell/WindowHost.h"
#include "utility_windows/ui/HelpView.h"
#include "utility_windows/ui/WhatsNewPresenter.h"

#include "support/FakeAppNavigator.h"
#include "support/ScreenshotChecks.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, qrv::test::kWindowWaitMs));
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
        registry = std::make_unique<WindowHost>(*settings);
        windows = std::make_unique<AppUtilityWindows>(*settings, test::sessionPermissions(), *registry, navigator);
    }

    HostedWindow* window(AppWindow id) { return registry->window(id); }

    std::unique_ptr<AppSettings> settings;
    test::FakeAppNavigator navigator;
    std::unique_ptr<WindowHost> registry;
    std::unique_ptr<AppUtilityWindows> windows;
};

} // namespace

TEST_P(Screenshots, EveryUtilityWindow)
{
    const InterfaceLanguage language = GetParam();
    windows->showHelp();
    save(window(AppWindow::help), QStringLiteral("help"), language);
    auto* help = qobject_cast<HelpView*>(window(AppWindow::help)->content());
    ASSERT_NE(help, nullptr);
    help->revealPermissions();
    QCoreApplication::processEvents();
    save(window(AppWindow::help), QStringLiteral("help-permissions"), language);
    registry->close(AppWindow::help);

    windows->showLegalDocument(LegalDocument::licenseAgreement);
    save(window(AppWindow::licenseAgreement), QStringLiteral("legal-license"), language);
    windows->showLegalDocument(LegalDocument::thirdPartyNotices);
    save(window(AppWindow::thirdPartyNotices), QStringLiteral("legal-notices"), language);
    registry->close(AppWindow::licenseAgreement);
    registry->close(AppWindow::thirdPartyNotices);

    windows->showPermissionsSheet({});
    save(window(AppWindow::permissionsSheet), QStringLiteral("permissions"), language);
    registry->close(AppWindow::permissionsSheet);

    windows->showOpenAIKeyHelp();
    save(window(AppWindow::openAIKeyHelp), QStringLiteral("openai-key-help"), language);
    // The addresses the buttons open can be read and copied without a browser.
    auto* addresses = window(AppWindow::openAIKeyHelp)->findChild<QLabel*>(QStringLiteral("qrv-openai-key-addresses"));
    ASSERT_NE(addresses, nullptr);
    EXPECT_TRUE(addresses->isVisible());
    EXPECT_TRUE(addresses->text().contains(QStringLiteral("https://platform.openai.com/api-keys")));
    EXPECT_TRUE(addresses->textInteractionFlags() & Qt::TextSelectableByMouse);
    registry->close(AppWindow::openAIKeyHelp);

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
