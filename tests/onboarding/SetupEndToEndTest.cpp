// SPDX-License-Identifier: MIT
// From a fresh home to the first dictation, through the setup window, on
// real parts: the app's own composition (as its entry builds it) on a
// desktop with a window manager, a tray host, a sound server and a keyring;
// the setup driven through its widgets; a local model hub and a local
// stand-in for the OpenAI API; then two right-Alt presses in another
// application, whose text field receives the dictated text.
#include "../capture/PipeSource.h"
#include "../capture/TinyWhisperModel.h"
#include "../capture/WhisperModelHub.h"
#include "capture/HardwareProfiler.h"
#include "capture/LocalWhisperService.h"
#include "core/AppKeychainSecretStore.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogEntry.h"
#include "core/DeveloperLogStore.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationWiring.h"
#include "onboarding/SetupRecord.h"
#include "onboarding/ui/FirstRunSetupView.h"
#include "permissions/PermissionsService.h"
#include "platform/PlatformFactory.h"
#include "platform/SecretStore.h"
#include "shell/AppDelegate.h"
#include "shell/AppServices.h"
#include "shell/HostedWindow.h"
#include "shell/Relauncher.h"
#include "shell/ShellWindows.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "shell/WindowHost.h"
#include "support/HotkeyDictation.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

const char* kCloudText = "Open the readme file.";
const QString kKey = QStringLiteral("sk-setup-0123456789abcdef");

class SetupToDictation : public ::testing::Test {
protected:
    SetupToDictation()
    {
        auto& s = server.server();
        s.Get(R"(/ggerganov/whisper\.cpp/resolve/main/(ggml-[a-z0-9._-]+\.bin))",
              [this](const httplib::Request&, httplib::Response& response) {
                  ++hubRequests;
                  response.set_content(test::modelBytes(), "application/octet-stream");
              });
        s.Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
            checkedAuthorization = request.get_header_value("Authorization");
            response.status = checkedAuthorization == "Bearer " + kKey.toStdString() ? 200 : 401;
            response.set_content("{\"data\":[]}", "application/json");
        });
        s.Post("/v1/audio/transcriptions", [this](const httplib::Request& request, httplib::Response& response) {
            ++transcriptions;
            transcriptionAuthorization = request.get_header_value("Authorization");
            response.set_content(kCloudText, "text/plain");
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());
        qputenv("QRV_MODEL_HUB_URL", server.baseUrl().toUtf8());

        QFile::remove(AppPaths::settingsFilePath());
        QDir(AppPaths::dataFolder()).removeRecursively();
        keyring = PlatformFactory::createSecretStore();
        const HardwareProfile& profile = test::thisMachine().profile();
        AppSettingsEnvironment environment;
        environment.supportsLocalModels = profile.supportsLocalModels();
        environment.recommendedWhisperModel = profile.recommendedWhisperModel().rawValue();
        settings = std::make_unique<AppSettings>(std::move(environment));
        // The test's desktop: its microphone, a dictation in any application
        // (the paste target is in no built-in list), English and plain text.
        settings->setSelectedMicrophoneUID(source.name());
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        openAIKey = std::make_unique<OpenAIKeyStorage>(*keyring, AppPaths::dataFolder(),
                                                       [](const StoredDataFailure&) {});
        openAIKey->migrateLegacyKey();
        relauncher = std::make_unique<Relauncher>(settings->store(), QStringLiteral("/nonexistent/app"), 1,
                                                  [](const QString&, const QStringList&) { return true; });
        delegate = std::make_unique<AppDelegate>(AppDelegateParts{*settings, *openAIKey, test::sessionPermissions(),
                                                                  test::thisMachine(), updateState, clock, *relauncher,
                                                                  toasts, DeveloperLogStore::shared(), nullptr});
    }

    ~SetupToDictation() override
    {
        delegate.reset();
        server.stop();
    }

    FirstRunSetupView* setupView()
    {
        HostedWindow* panel = delegate->windows().window(AppWindow::setup);
        return panel ? qobject_cast<FirstRunSetupView*>(panel->content()) : nullptr;
    }

    // A widget of the page as it is now (the window redraws on a later turn).
    template <typename W = QAbstractButton>
    W* widget(const char* name)
    {
        FirstRunSetupView* view = setupView();
        view->refreshNow();
        W* found = view->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void clickPrimary() { widget("primary")->click(); }

    // Launch: the setup opens by itself; welcome, agreement, permissions.
    void walkToMode()
    {
        delegate->start();
        ASSERT_TRUE(waitUntil([this] { return setupView() != nullptr && setupView()->isVisible(); }))
            << "the setup window did not open on a fresh home";
        FirstRunSetup& setup = setupView()->setup();
        EXPECT_FALSE(delegate->isSetupDone());
        clickPrimary();
        ASSERT_EQ(setup.step(), SetupStep::license);
        widget("acceptAgreement")->click();
        clickPrimary();
        ASSERT_EQ(setup.step(), SetupStep::permissions);
        ASSERT_TRUE(waitUntil([&setup] { return setup.canContinue(); }))
            << "the test desktop should grant all three permissions";
        clickPrimary();
        ASSERT_EQ(setup.step(), SetupStep::mode);
    }

    // The setup is done, the window gone; then a hotkey dictation into the
    // field of another application.
    void dictateInto(test::PasteTarget& target, const std::function<bool()>& done)
    {
        ASSERT_TRUE(waitUntil([this] { return delegate->windows().window(AppWindow::setup) == nullptr; }));
        EXPECT_TRUE(SetupRecord::isSetupCompleted());
        test::dictateInto(*delegate, source, target, done);
    }

    test::LocalHttpServer server;
    test::PipeSource source{QStringLiteral("qrv_setup_mic")};
    std::atomic<int> hubRequests{0};
    std::atomic<int> transcriptions{0};
    std::string checkedAuthorization;
    std::string transcriptionAuthorization;
    std::unique_ptr<SecretStore> keyring;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<OpenAIKeyStorage> openAIKey;
    SystemClock clock;
    UpdateState updateState;
    ToastPresenter toasts{clock};
    std::unique_ptr<Relauncher> relauncher;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(SetupToDictation, TheLocalModeDownloadsTheTinyModelAndDictatesWithIt)
{
    if (!test::thisMachine().profile().supportsLocalModels())
        GTEST_SKIP() << "this machine does not run local models";
    ASSERT_TRUE(source.isLoaded());
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    walkToMode();
    FirstRunSetup& setup = setupView()->setup();
    EXPECT_EQ(setup.selectedMode(), SetupMode::local) << "a machine with local models starts on the local card";
    settings->setDeveloperModeEnabled(true); // the engine's record of each recognition
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::localModel);
    QWidget* tiny = widget<QWidget>("model.openai_whisper-tiny");
    ASSERT_NE(tiny, nullptr);
    QTest::mouseClick(tiny, Qt::LeftButton);
    EXPECT_EQ(setup.selectedWhisperModel(), WhisperModel::tiny);
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::localDownload);
    ASSERT_TRUE(waitUntil([&setup] { return setup.canContinue(); }, 60s)) << "the tiny model did not download";
    EXPECT_EQ(hubRequests.load(), 1);
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::offerCloud);
    clickPrimary(); // later
    ASSERT_EQ(setup.step(), SetupStep::translation);
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::finish);
    clickPrimary();
    EXPECT_EQ(settings->transcriptionEngine(), TranscriptionEngine::local);
    EXPECT_EQ(settings->whisperModel(), QStringLiteral("openai_whisper-tiny"));

    // The model the setup downloaded recognises the hotkey dictation on this
    // machine, and its text arrives in the other application's field.
    const QString recognised = QString::fromStdString(test::tinyWhisperScriptedText()).trimmed();
    ASSERT_NO_FATAL_FAILURE(dictateInto(target, [&target, &recognised] { return target.text() == recognised; }));
    const auto localRecognitions = [] {
        QStringList found;
        for (const DeveloperLogEntry& entry : DeveloperLogStore::shared().entries())
            if (entry.message.startsWith(QStringLiteral("Local Whisper diagnostics")))
                found << entry.message;
        return found;
    };
    ASSERT_EQ(localRecognitions().size(), 1);
    EXPECT_TRUE(localRecognitions().first().contains(QStringLiteral("\nLocal model: openai_whisper-tiny\n")))
        << localRecognitions().first().toStdString();
    EXPECT_EQ(transcriptions.load(), 0) << "nothing went to the cloud";
}

TEST_F(SetupToDictation, TheCloudModeChecksAndStoresTheKeyAndDictatesWithIt)
{
    ASSERT_TRUE(source.isLoaded());
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    walkToMode();
    FirstRunSetupView* view = setupView();
    FirstRunSetup& setup = view->setup();
    QWidget* cloudCard = widget<QWidget>("modeCardCloud");
    ASSERT_NE(cloudCard, nullptr);
    QTest::mouseClick(cloudCard, Qt::LeftButton);
    EXPECT_EQ(setup.selectedMode(), SetupMode::cloud);
    clickPrimary();
    ASSERT_EQ(setup.step(), SetupStep::cloudKey);
    view->refreshNow();
    QLineEdit* field = view->keyField();
    field->setFocus();
    QTest::keyClicks(field, kKey + QStringLiteral("  "));
    clickPrimary();
    ASSERT_TRUE(waitUntil([&setup] { return setup.step() != SetupStep::cloudKey; }))
        << "the key was not accepted: " << setup.openAIKeyValidationError().value_or(QString()).toStdString();
    EXPECT_EQ(checkedAuthorization, "Bearer " + kKey.toStdString());
    if (setup.step() == SetupStep::offerLocal)
        clickPrimary(); // later
    ASSERT_EQ(setup.step(), SetupStep::finish);
    clickPrimary();
    EXPECT_EQ(settings->transcriptionEngine(), TranscriptionEngine::openai);

    // The key is in the desktop keyring, as another reader finds it.
    std::optional<QString> stored;
    bool read = false;
    AppKeychainSecretStore item(*keyring);
    item.read([&](std::optional<QString> value) {
        stored = value;
        read = true;
    });
    ASSERT_TRUE(waitUntil([&read] { return read; }));
    EXPECT_EQ(stored, kKey);

    ASSERT_NO_FATAL_FAILURE(dictateInto(target, [&target] { return target.text() == QString::fromUtf8(kCloudText); }));
    EXPECT_EQ(transcriptions.load(), 1);
    EXPECT_EQ(transcriptionAuthorization, "Bearer " + kKey.toStdString());
}
