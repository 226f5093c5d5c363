// SPDX-License-Identifier: MIT
// The settings window as the app's model installer, on real parts: the app's
// own composition (as its entry builds it) on a desktop with a window
// manager, a tray host, a sound server and a keyring; a home as the setup
// leaves it with the on-device engine chosen and no model yet; a local model
// hub. The main window's "Choose" opens the settings at the recognition
// page, the tiny model downloads there with visible progress and is
// selected, and two right-Alt presses in another application put the
// dictated text into its field.
#include "../capture/PipeSource.h"
#include "../capture/TinyWhisperModel.h"
#include "../capture/WhisperModelHub.h"
#include "capture/HardwareProfiler.h"
#include "capture/LocalWhisperService.h"
#include "capture/WhisperModel.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/ModelStatus.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationWiring.h"
#include "onboarding/SetupRecord.h"
#include "permissions/PermissionsService.h"
#include "platform/PlatformFactory.h"
#include "platform/SecretStore.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/SettingsView.h"
#include "shell/AppDelegate.h"
#include "shell/AppServices.h"
#include "shell/HostedWindow.h"
#include "shell/Relauncher.h"
#include "shell/ShellWindows.h"
#include "shell/ToastPresenter.h"
#include "shell/TrayPopup.h"
#include "shell/TrayPopupPresenter.h"
#include "shell/UpdateState.h"
#include "shell/WindowHost.h"
#include "support/HotkeyDictation.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

const QString kTinyModel = QStringLiteral("openai_whisper-tiny");

class SettingsToDictation : public ::testing::Test {
protected:
    SettingsToDictation()
    {
        // The hub sends the first quarter of the file at once and the rest
        // when the test has seen the progress move.
        server.server().Get(R"(/ggerganov/whisper\.cpp/resolve/main/ggml-tiny\.bin)",
                            [this](const httplib::Request&, httplib::Response& response) {
                                ++hubRequests;
                                const std::string& body = test::modelBytes();
                                response.set_content_provider(body.size(), "application/octet-stream",
                                                              [this, &body](size_t offset, size_t length,
                                                                            httplib::DataSink& sink) {
                                                                  if (offset == 0) {
                                                                      sink.write(body.data(), body.size() / 4);
                                                                      return true;
                                                                  }
                                                                  std::unique_lock lock(m_mutex);
                                                                  m_condition.wait(lock, [this] { return m_released; });
                                                                  sink.write(body.data() + offset, length);
                                                                  return true;
                                                              });
                            });
        server.start();
        qputenv("QRV_MODEL_HUB_URL", server.baseUrl().toUtf8());
        // Nothing may reach the cloud: its address refuses.
        qputenv("QRV_OPENAI_BASE_URL", "http://127.0.0.1:9");

        QFile::remove(AppPaths::settingsFilePath());
        QDir(AppPaths::dataFolder()).removeRecursively();
        keyring = PlatformFactory::createSecretStore();
        const HardwareProfile& profile = test::thisMachine().profile();
        AppSettingsEnvironment environment;
        environment.supportsLocalModels = profile.supportsLocalModels();
        environment.recommendedWhisperModel = profile.recommendedWhisperModel().rawValue();
        settings = std::make_unique<AppSettings>(std::move(environment));
        // A home as the setup leaves it for the on-device engine when no
        // model was downloaded there; the test's microphone, a dictation in
        // any application, English and plain text.
        SetupRecord::recordLicenseAcceptance(QDateTime::currentDateTimeUtc());
        SetupRecord::recordSetupCompleted(*settings);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setTranscriptionEngine(TranscriptionEngine::local);
        settings->setSelectedMicrophoneUID(source.name());
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        settings->setTranslateToEnglish(false);
        settings->setAutoAIFixAfterTranscription(false);
        openAIKey = std::make_unique<OpenAIKeyStorage>(*keyring, AppPaths::dataFolder(),
                                                       [](const StoredDataFailure&) {});
        openAIKey->migrateLegacyKey();
        relauncher = std::make_unique<Relauncher>(settings->store(), QStringLiteral("/nonexistent/app"), 1,
                                                  [](const QString&, const QStringList&) { return true; });
        delegate = std::make_unique<AppDelegate>(AppDelegateParts{*settings, *openAIKey, test::sessionPermissions(),
                                                                  test::thisMachine(), updateState, clock, *relauncher,
                                                                  toasts, DeveloperLogStore::shared(), nullptr});
    }

    ~SettingsToDictation() override
    {
        release();
        delegate.reset();
        server.stop();
        qunsetenv("QRV_OPENAI_BASE_URL");
    }

    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_condition.notify_all();
    }

    SettingsView* settingsView()
    {
        HostedWindow* panel = delegate->windows().window(AppWindow::settings);
        return panel ? qobject_cast<SettingsView*>(panel->content()) : nullptr;
    }

    template <typename W = QPushButton>
    W* inSettings(const QString& name)
    {
        SettingsView* view = settingsView();
        return view ? view->findChild<W*>(name) : nullptr;
    }

    test::LocalHttpServer server;
    test::PipeSource source{QStringLiteral("qrv_settings_mic")};
    std::atomic<int> hubRequests{0};
    std::unique_ptr<SecretStore> keyring;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<OpenAIKeyStorage> openAIKey;
    SystemClock clock;
    UpdateState updateState;
    ToastPresenter toasts{clock};
    std::unique_ptr<Relauncher> relauncher;
    std::unique_ptr<AppDelegate> delegate;

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_released = false;
};

} // namespace

TEST_F(SettingsToDictation, AModelDownloadedAndSelectedInTheSettingsDictatesIntoAnotherApplication)
{
    if (!test::thisMachine().profile().supportsLocalModels())
        GTEST_SKIP() << "this machine does not run local models";
    ASSERT_TRUE(source.isLoaded());
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    delegate->start();
    ASSERT_EQ(delegate->windows().window(AppWindow::setup), nullptr) << "the setup is done in this home";

    // The main window has no model to use and offers to choose one.
    delegate->popup().showPopup(true);
    ASSERT_TRUE(waitUntil([this] { return delegate->popup().isShown(); })) << "the main window did not open";
    QPushButton* choose = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        choose = delegate->popup().popup()->findChild<QPushButton*>(QStringLiteral("settingsShortcut"));
        return choose != nullptr && choose->isVisible();
    })) << "the main window offers no way to a model";
    choose->click();
    ASSERT_TRUE(waitUntil([this] { return settingsView() != nullptr && settingsView()->isVisible(); }))
        << "\"Choose\" opened no settings window";
    EXPECT_EQ(settingsView()->selectedPage(), SettingsPage::speechRecognition);

    // The tiny model downloads from the hub with its progress shown.
    QPushButton* download = inSettings(QStringLiteral("qrv-model-action-") + kTinyModel);
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->property("modelAction").toString(), QStringLiteral("download"));
    download->click();
    QWidget* row = inSettings<QWidget>(QStringLiteral("qrv-model-row-") + kTinyModel);
    ASSERT_NE(row, nullptr);
    auto* progress = row->findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(waitUntil([&] { return progress->isVisible() && progress->value() > 0; }, 60s))
        << "the download showed no progress";
    release();
    ASSERT_TRUE(
        waitUntil([&] { return download->property("modelAction").toString() == QStringLiteral("model.delete"); }, 60s))
        << "the tiny model did not download";
    EXPECT_EQ(hubRequests.load(), 1);

    // Selected by its radio mark: the engine takes it (and loads it at the
    // first dictation).
    auto* radio = row->findChild<HoverHighlightButton*>();
    ASSERT_NE(radio, nullptr);
    radio->click();
    EXPECT_EQ(settings->whisperModel(), kTinyModel);
    LocalWhisperService& whisper = delegate->services().whisperService();
    EXPECT_EQ(whisper.modelName(), kTinyModel);
    EXPECT_EQ(whisper.status().kind, ModelStatus::Kind::installed);
    settingsView()->window()->close();

    // A hotkey dictation in the other application; its field receives the text.
    delegate->popup().closePopup();
    const QString recognised = QString::fromStdString(test::tinyWhisperScriptedText()).trimmed();
    ASSERT_NO_FATAL_FAILURE(
        test::dictateInto(*delegate, source, target, [&target, &recognised] { return target.text() == recognised; }));
}
