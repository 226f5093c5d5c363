// SPDX-License-Identifier: MIT
// The setup on a desktop whose default input is the speakers' monitor while
// a microphone is connected (a screen recorder or the desktop's settings left
// it so): the app's own composition, with the permission service made as the
// entry makes it, on a real display, a real sound server of the test's own
// and a real keyring. The permissions page says what is wrong and lists the
// microphones right there; choosing one stores it as the Microphone page
// does, the row turns green, and the setup goes on to its end without the
// user leaving the app. The row also follows the server's default by itself.
#include "../capture/PipeSource.h"
#include "capture/HardwareProfiler.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "onboarding/SetupRecord.h"
#include "onboarding/ui/FirstRunSetupView.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "platform/PlatformFactory.h"
#include "platform/SecretStore.h"
#include "shell/AppDelegate.h"
#include "shell/HostedWindow.h"
#include "shell/Relauncher.h"
#include "shell/ShellWindows.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "shell/WindowHost.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/PrivateSoundServer.h"
#include "support/ScreenshotChecks.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

const QString kMonitorDefaultKey = QStringLiteral("sk-setup-microphone-0123456789");

bool makeDefaultSource(const QString& name)
{
    return test::runProgram(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), name}) == 0;
}

class SetupWithAMonitorDefault : public ::testing::TestWithParam<InterfaceLanguage> {
protected:
    SetupWithAMonitorDefault()
    {
        server.server().Get("/v1/models", [](const httplib::Request& request, httplib::Response& response) {
            response.status = request.get_header_value("Authorization") == "Bearer " + kMonitorDefaultKey.toStdString()
                                  ? 200
                                  : 401;
            response.set_content("{\"data\":[]}", "application/json");
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());

        QFile::remove(AppPaths::settingsFilePath());
        QDir(AppPaths::dataFolder()).removeRecursively();
        keyring = PlatformFactory::createSecretStore();
        const HardwareProfile& profile = test::thisMachine().profile();
        AppSettingsEnvironment environment;
        environment.supportsLocalModels = profile.supportsLocalModels();
        environment.recommendedWhisperModel = profile.recommendedWhisperModel().rawValue();
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(GetParam());
        openAIKey = std::make_unique<OpenAIKeyStorage>(*keyring, AppPaths::dataFolder(),
                                                       [](const StoredDataFailure&) {});
        bool removed = false;
        openAIKey->removeAll([&removed] { removed = true; });
        EXPECT_TRUE(waitUntil([&removed] { return removed; }));
        relauncher = std::make_unique<Relauncher>(settings->store(), QStringLiteral("/nonexistent/app"), 1,
                                                  [](const QString&, const QStringList&) { return true; });
    }

    ~SetupWithAMonitorDefault() override
    {
        delegate.reset();
        permissions.reset();
        server.stop();
        qunsetenv("QRV_OPENAI_BASE_URL");
    }

    // The service and the delegate as the entry makes them: the service over
    // the settings, so its first reading is already the user's choice.
    void compose()
    {
        permissions = std::make_unique<PermissionsService>(PermissionProbes::session(), clock, settings.get());
        delegate = std::make_unique<AppDelegate>(AppDelegateParts{*settings, *openAIKey, *permissions,
                                                                  test::thisMachine(), updateState, clock, *relauncher,
                                                                  toasts, DeveloperLogStore::shared(), nullptr});
    }

    FirstRunSetupView* setupView()
    {
        HostedWindow* panel = delegate->windows().window(AppWindow::setup);
        return panel ? qobject_cast<FirstRunSetupView*>(panel->content()) : nullptr;
    }

    template <typename W = QAbstractButton>
    W* widget(const QString& name)
    {
        FirstRunSetupView* view = setupView();
        view->refreshNow();
        W* found = view->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    void clickPrimary() { widget(QStringLiteral("primary"))->click(); }

    void shoot(const QString& name)
    {
        FirstRunSetupView* view = setupView();
        QCoreApplication::processEvents();
        view->refreshNow();
        QCoreApplication::processEvents();
        QWidget* window = view->window();
        const QString language = rawValue(GetParam());
        const std::string where = (name + u'-' + language).toStdString();
        test::expectReadable(window, GetParam(),
                             test::englishTexts({QStringLiteral("onboarding"), QStringLiteral("utility_windows")}),
                             where);
        EXPECT_LE(window->frameGeometry().width(), 1024) << where;
        EXPECT_LE(window->frameGeometry().height(), 768) << where;
        const QString path = test::artifactsDir(QStringLiteral("onboarding"))
                             + QStringLiteral("/%1-%2.png").arg(name, language);
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    }

    // The sound server first, so everything after it talks to it.
    test::PrivateSoundServer sound{QStringLiteral("setup-monitor-default-") + rawValue(GetParam()),
                                   test::PrivateSoundServer::Inputs::monitorOnly};
    test::PipeSource microphone{QStringLiteral("qrv_setup_choice_microphone")};
    test::LocalHttpServer server;
    std::unique_ptr<SecretStore> keyring;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<OpenAIKeyStorage> openAIKey;
    // Nothing runs on the clock unless the test moves it: no launch-time or
    // polling refresh of the permissions, so the row follows the server only
    // by the server's own news.
    test::ManualClock clock;
    UpdateState updateState;
    ToastPresenter toasts{clock};
    std::unique_ptr<Relauncher> relauncher;
    std::unique_ptr<PermissionsService> permissions;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_P(SetupWithAMonitorDefault, TheMicrophoneIsChosenInThePermissionRowAndTheSetupFinishes)
{
    ASSERT_TRUE(sound.isReady());
    ASSERT_TRUE(microphone.isLoaded());
    ASSERT_TRUE(makeDefaultSource(QStringLiteral("qrv_null_sink.monitor")));
    compose();
    // The first reading already knows: the default replays the speakers.
    EXPECT_EQ(permissions->microphoneAuthorizationStatus(), MicrophoneAuthorization::defaultInputIsMonitor);

    delegate->start();
    ASSERT_TRUE(waitUntil([this] { return setupView() != nullptr && setupView()->isVisible(); }));
    FirstRunSetup& setup = setupView()->setup();
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::license);
    widget(QStringLiteral("acceptAgreement"))->click();
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::permissions);
    ASSERT_TRUE(
        waitUntil([&] { return permissions->isAccessibilityGranted() && permissions->isInputMonitoringGranted(); }));

    auto* row = widget<PermissionRow>(QStringLiteral("qrv-permission-row-microphone"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->showsGranted());
    EXPECT_FALSE(setup.canContinue());

    // The row follows the server's default by itself, both ways.
    ASSERT_TRUE(makeDefaultSource(microphone.name()));
    ASSERT_TRUE(waitUntil([&] { return row->showsGranted(); }, 30s)) << "the row did not follow the default";
    ASSERT_TRUE(makeDefaultSource(QStringLiteral("qrv_null_sink.monitor")));
    ASSERT_TRUE(waitUntil([&] { return !row->showsGranted(); }, 30s)) << "the row did not follow the default back";

    // Where it says what is wrong, it lists the microphones to choose from.
    QComboBox* picker = row->microphonePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([&] { return picker->isVisible() && picker->count() == 1; }));
    EXPECT_EQ(picker->itemData(0).toString(), microphone.name());
    EXPECT_EQ(row->reasonLabel()->text(),
              localizedString(QStringLiteral("permission.missing.default_input_is_monitor"), GetParam()));
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("03-permissions-choose-microphone")));

    // Chosen from the keyboard, as a user picks it from the list.
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(settings->selectedMicrophoneUID(), std::optional<QString>(microphone.name()))
        << "not stored as the Microphone page stores it";
    ASSERT_TRUE(waitUntil([&] { return row->showsGranted() && setup.canContinue(); }, 30s))
        << "the row did not turn green with the chosen microphone";
    EXPECT_FALSE(picker->isVisible());
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("03-permissions-microphone-chosen")));

    // On to the end, the cloud way.
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::mode);
    QTest::mouseClick(widget<QWidget>(QStringLiteral("modeCardCloud")), Qt::LeftButton);
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::cloudKey);
    setupView()->refreshNow();
    QLineEdit* field = setupView()->keyField();
    field->setFocus();
    QTest::keyClicks(field, kMonitorDefaultKey);
    clickPrimary();
    ASSERT_TRUE(waitUntil([&setup] { return setup.step() != SetupStep::cloudKey; }))
        << setup.openAIKeyValidationError().value_or(QString()).toStdString();
    if (setup.step() == SetupStep::offerLocal)
        clickPrimary(); // later
    ASSERT_EQ(setup.step(), SetupStep::finish);
    clickPrimary();
    ASSERT_TRUE(waitUntil([this] { return delegate->windows().window(AppWindow::setup) == nullptr; }));
    EXPECT_TRUE(SetupRecord::isSetupCompleted());
    EXPECT_EQ(settings->selectedMicrophoneUID(), std::optional<QString>(microphone.name()));
}

// A microphone whose description holds markup and runs to 10,000
// characters, chosen and then unplugged, beside another such microphone: the
// permissions page names it as text, shortened in its middle, lists the
// other one the same way, and the setup window keeps its size.
TEST_P(SetupWithAMonitorDefault, ALongMicrophoneNameWithMarkupIsShownAsTextWithinTheWindow)
{
    ASSERT_TRUE(sound.isReady());
    ASSERT_TRUE(makeDefaultSource(QStringLiteral("qrv_null_sink.monitor")));
    const auto load = [](const QString& name, const QString& description) {
        QByteArray index;
        const int status = test::runProgram(QStringLiteral("pactl"),
                                            {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                             QStringLiteral("source_name=") + name,
                                             QStringLiteral("description='%1'").arg(description)},
                                            &index);
        return status == 0 ? QString::fromUtf8(index.trimmed()) : QString();
    };
    const QString tail(10000, QLatin1Char('m'));
    const QString chosen = load(QStringLiteral("qrv_setup_long_chosen"),
                                QStringLiteral("<b>Mic</b><h1>x</h1><hr>") + tail);
    ASSERT_FALSE(chosen.isEmpty());
    ASSERT_FALSE(load(QStringLiteral("qrv_setup_long_other"), QStringLiteral("<b>Other</b><hr>") + tail).isEmpty());
    settings->setSelectedMicrophoneUID(QStringLiteral("qrv_setup_long_chosen"));
    compose();
    ASSERT_EQ(permissions->microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);

    delegate->start();
    ASSERT_TRUE(waitUntil([this] { return setupView() != nullptr && setupView()->isVisible(); }));
    FirstRunSetup& setup = setupView()->setup();
    clickPrimary();
    widget(QStringLiteral("acceptAgreement"))->click();
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::permissions);

    // Unplugged: the row names it, and offers the other.
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"), {QStringLiteral("unload-module"), chosen}), 0);
    auto* row = widget<PermissionRow>(QStringLiteral("qrv-permission-row-microphone"));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !row->showsGranted() && row->microphonePicker()->isVisible(); }, 30s));
    QLabel* reason = row->reasonLabel();
    EXPECT_EQ(reason->textFormat(), Qt::PlainText);
    EXPECT_TRUE(reason->text().contains(QStringLiteral("<b>Mic</b>"))) << reason->text().left(200).toStdString();
    EXPECT_TRUE(reason->text().contains(QChar(0x2026))) << "the name is not shortened";
    QComboBox* picker = row->microphonePicker();
    const int other = picker->findData(QStringLiteral("qrv_setup_long_other"));
    ASSERT_GE(other, 0);
    EXPECT_TRUE(picker->itemText(other).startsWith(QStringLiteral("<b>Other</b>")));
    EXPECT_LT(picker->itemText(other).size(), 200);
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("03-permissions-long-microphone-name")));
    test::expectInsideWindow(setupView()->window(), "setup");
}

INSTANTIATE_TEST_SUITE_P(Languages, SetupWithAMonitorDefault,
                         ::testing::Values(InterfaceLanguage::english, InterfaceLanguage::russian,
                                           InterfaceLanguage::ukrainian),
                         [](const ::testing::TestParamInfo<InterfaceLanguage>& info) {
                             return rawValue(info.param).toStdString();
                         });
