// SPDX-License-Identifier: MIT
// The main window of the running app over its on-device recognition service:
// the app delegate's composition, a model in the models folder of the test's
// home as a finished download leaves it, and a download from a local model hub.
#include "shell/AppDelegate.h"
#include "shell/AppServices.h"

#include "../capture/InstalledTinyWhisperModel.h"
#include "capture/HardwareProfiler.h"
#include "capture/LocalWhisperService.h"
#include "capture/WhisperModel.h"
#include "capture/WhisperModelStore.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "core/ModelStatus.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationWiring.h"
#include "permissions/PermissionsService.h"
#include "shell/Relauncher.h"
#include "shell/SetupGate.h"
#include "shell/ToastPanel.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "shell/mainview/ContentView.h"
#include "shell/mainview/OptionsBar.h"
#include "shell/mainview/StateArea.h"
#include "support/FakeSecretStore.h"
#include "support/HandlerGate.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"
#include "widgets/PillButton.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

const QString kTiny = QStringLiteral("openai_whisper-tiny");
const QString kBase = QStringLiteral("openai_whisper-base");

QAction* menuAction(QMenu& menu, const QString& name)
{
    for (QAction* action : menu.actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

class LocalEngineMainView : public ::testing::Test {
protected:
    LocalEngineMainView()
    {
        QFile::remove(AppPaths::settingsFilePath());
        // The tests of this program share a home: each starts without models.
        QDir(AppPaths::dataFolder() + QStringLiteral("/huggingface")).removeRecursively();
        const auto store = AppPaths::openSettings();
        store->setValue(SetupGate::kSetupCompletedVersionKey, 1);
        store->sync();
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setTranscriptionEngine(TranscriptionEngine::local);
        relauncher = std::make_unique<Relauncher>(settings->store(), QStringLiteral("/nonexistent/app"), 1,
                                                  [](const QString&, const QStringList&) { return true; });
    }

    ~LocalEngineMainView() override
    {
        view.reset();
        delegate.reset();
    }

    void makeDelegateAndView()
    {
        delegate = std::make_unique<AppDelegate>(AppDelegateParts{*settings, openAIKey, test::sessionPermissions(),
                                                                  test::thisMachine(), updateState, clock, *relauncher,
                                                                  toasts, DeveloperLogStore::shared(), nullptr});
        view.reset(static_cast<ContentView*>(delegate->makeMainContent()));
    }

    LocalWhisperService& whisper() { return delegate->services().whisperService(); }
    WhisperModelStore& whisperModels() { return delegate->services().whisperModels(); }
    DictationCoordinator& vm() { return delegate->coordinator(); }
    StateArea::Content content() { return view->stateArea()->content(); }
    QString text(const char* key) { return localizedString(QString::fromLatin1(key), InterfaceLanguage::english); }
    QString toastShown()
    {
        auto* panel = qobject_cast<ToastPanel*>(toasts.currentPanel());
        return panel ? panel->message() : QString();
    }

    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    UpdateState updateState;
    test::ManualClock clock;
    // The toasts run on the desktop's time, as the app's do.
    SystemClock toastClock;
    ToastPresenter toasts{toastClock};
    std::unique_ptr<Relauncher> relauncher;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ContentView> view;
};

} // namespace

TEST_F(LocalEngineMainView, TheEngineMenuListsTheInstalledModelAndChoosingItSelectsItInTheService)
{
    ASSERT_FALSE(test::installTinyWhisperModel(kTiny).isEmpty());
    settings->setWhisperModel(kBase); // not installed
    makeDelegateAndView();
    OptionsBar* bar = view->optionsBar();
    EXPECT_EQ(bar->installedWhisperModels(), QList<WhisperModel>{WhisperModel::tiny});
    // The stored model is missing: the state area asks for one.
    EXPECT_EQ(content(), StateArea::Content::engineNotReady);
    EXPECT_EQ(view->engineMessage(), text("local_model_required"));

    QMenu menu;
    bar->buildEngineMenu(menu);
    QAction* local = menuAction(menu, QStringLiteral("engineLocal"));
    ASSERT_NE(local, nullptr);
    QAction* tiny = menuAction(*local->menu(), QStringLiteral("model:") + kTiny);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(menuAction(*local->menu(), QStringLiteral("model:") + kBase), nullptr);
    tiny->trigger();

    EXPECT_EQ(settings->whisperModel(), kTiny);
    EXPECT_EQ(whisper().modelName(), kTiny);
    EXPECT_EQ(whisper().status().kind, ModelStatus::Kind::installed);
    EXPECT_FALSE(vm().errorMessage().has_value());
    EXPECT_FALSE(view->engineMessage().has_value());
    EXPECT_EQ(content(), StateArea::Content::hint);

    // Deleting the model (as the settings window does) is seen by the view
    // through the coordinator, without anything asking it to redraw.
    whisperModels().deleteModel(kTiny);
    ASSERT_TRUE(waitUntil([&] { return content() == StateArea::Content::engineNotReady; }));
    EXPECT_TRUE(bar->installedWhisperModels().isEmpty());
}

// A local model hub that sends the first quarter of ggml-base.bin at once and
// the rest only when released (at the latest when it goes away).
class HeldHub {
public:
    HeldHub()
    {
        const QString hubModel = test::testTempDir() + QStringLiteral("/hub-base.bin");
        EXPECT_TRUE(test::writeTinyWhisperModel(hubModel.toStdString(), test::TinyWhisperDims::forTests()));
        QFile hubFile(hubModel);
        EXPECT_TRUE(hubFile.open(QIODevice::ReadOnly));
        m_body = hubFile.readAll().toStdString();
        m_hub.server().Get(R"(/ggerganov/whisper\.cpp/resolve/main/ggml-base\.bin)",
                           [this](const httplib::Request&, httplib::Response& response) {
                               response.set_content_provider(m_body.size(), "application/octet-stream",
                                                             [this](size_t offset, size_t length,
                                                                    httplib::DataSink& sink) {
                                                                 if (offset == 0) {
                                                                     sink.write(m_body.data(), m_body.size() / 4);
                                                                     return true;
                                                                 }
                                                                 m_gate.waitOpen();
                                                                 sink.write(m_body.data() + offset, length);
                                                                 return true;
                                                             });
                           });
        m_hub.start();
        qputenv("QRV_MODEL_HUB_URL", m_hub.baseUrl().toUtf8());
    }

    // A failed step must not leave the server's handler waiting.
    ~HeldHub()
    {
        release();
        m_hub.stop();
    }

    void release() { m_gate.open(); }

private:
    std::string m_body;
    test::HandlerGate m_gate;
    test::LocalHttpServer m_hub;
};

TEST_F(LocalEngineMainView, TheDownloadPanelFollowsTheSelectedModelUntilItIsInstalled)
{
    HeldHub hub;
    settings->setWhisperModel(kBase);
    makeDelegateAndView();
    EXPECT_EQ(content(), StateArea::Content::engineNotReady);
    whisperModels().download(kBase);
    ASSERT_TRUE(waitUntil([&] { return content() == StateArea::Content::download; }));
    ASSERT_TRUE(waitUntil([&] {
        auto* label = view->stateArea()->findChild<QLabel*>(QStringLiteral("downloadPercent"));
        return label && label->text() != QStringLiteral("0%");
    })) << "the percentage never moved";

    hub.release();
    // Installed and loaded: the engine is usable and the hint returns.
    ASSERT_TRUE(waitUntil([&] { return content() == StateArea::Content::hint; }, 60s))
        << whisper().status().englishText().toStdString();
    EXPECT_EQ(view->optionsBar()->installedWhisperModels(), QList<WhisperModel>{WhisperModel::base});
    ASSERT_TRUE(waitUntil([&] { return whisper().isReady(); }, 60s)) << whisper().status().englishText().toStdString();
}

// The model chosen in the setup still downloads after the setup was left:
// a hotkey press says so, with how far it has come, and that dictation works
// once it is done; the greyed record button says the same in its tooltip.
// Neither sends the user to the settings for a model that is on its way.
TEST_F(LocalEngineMainView, APressWhileTheModelDownloadsSaysItIsOnItsWayAndTheGreyButtonSaysWhy)
{
    HeldHub hub;
    settings->setWhisperModel(kBase);
    makeDelegateAndView();
    whisperModels().download(kBase);
    ASSERT_TRUE(waitUntil([&] { return whisperModels().modelState(kBase).progress() > 0; }));
    const int percent = int(whisperModels().modelState(kBase).progress() * 100);
    struct Row {
        InterfaceLanguage language;
        QString expected;
    };
    const Row rows[] = {
        {InterfaceLanguage::english,
         QStringLiteral("Whisper Base is still downloading (%1%). Dictation will work once the download has "
                        "finished.")},
        {InterfaceLanguage::russian, QStringLiteral("Модель Whisper Base ещё скачивается (%1\u00a0%). Диктовка "
                                                    "заработает, когда скачивание закончится.")},
        {InterfaceLanguage::ukrainian, QStringLiteral("Модель Whisper Base ще завантажується (%1\u00a0%). Диктування "
                                                      "запрацює, коли завантаження завершиться.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(rawValue(row.language).toStdString());
        settings->setInterfaceLanguage(row.language);
        const QString expected = row.expected.arg(percent);
        vm().startRecordingFromHotkey(std::nullopt);
        EXPECT_TRUE(vm().state().isIdle());
        EXPECT_EQ(vm().errorMessage(), expected);
        EXPECT_TRUE(toasts.queue().contains(expected) || toastShown() == expected)
            << toastShown().toStdString() << " | " << toasts.queue().join(u'|').toStdString();
        PillButton* record = view->optionsBar()->recordButton();
        ASSERT_TRUE(waitUntil([&] { return record->toolTip() == expected; })) << record->toolTip().toStdString();
        EXPECT_FALSE(record->isEnabled());
    }
}
