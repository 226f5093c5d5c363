// SPDX-License-Identifier: MIT
#include "shell/AppDelegate.h"

#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/HardwareProfiler.h"
#include "capture/WavFormat.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationWiring.h"
#include "dictation/HotkeyPolicy.h"
#include "dictation/ui/CancelRecordingQuestion.h"
#include "feedback/FeedbackService.h"
#include "feedback/QueuedFeedback.h"
#include "feedback/ui/FeedbackForm.h"
#include "feedback/ui/FeedbackWindows.h"
#include "permissions/PermissionsService.h"
#include "platform/ActiveWindowTracker.h"
#include "projects/ProjectProfileStore.h"
#include "projects/QuickInsertPanelPlacement.h"
#include "projects/ui/ProjectsView.h"
#include "projects/ui/QuickInsertPanelPresenter.h"
#include "settings/ui/SettingsView.h"
#include "shell/AppFeedback.h"
#include "shell/AppServices.h"
#include "shell/AppUtilityWindows.h"
#include "shell/HostedWindow.h"
#include "shell/LaunchSequence.h"
#include "shell/Relauncher.h"
#include "shell/SetupGate.h"
#include "shell/ShellNavigator.h"
#include "shell/ShellWindows.h"
#include "shell/ToastPresenter.h"
#include "shell/TrayIcon.h"
#include "shell/TrayPopup.h"
#include "shell/TrayPopupPresenter.h"
#include "shell/UpdateState.h"
#include "shell/WindowHost.h"
#include "shell/mainview/ContentView.h"
#include "shell/mainview/DeveloperLogView.h"
#include "shell/mainview/OptionsBar.h"
#include "shell/mainview/StateArea.h"
#include "support/FakeSecretStore.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/NextEvent.h"
#include "support/PasteTarget.h"
#include "support/PrivateSoundServer.h"
#include "support/RecordingSoFar.h"
#include "support/ScreenshotChecks.h"
#include "support/SessionServices.h"
#include "support/StoredSetup.h"
#include "support/TestUtil.h"
#include "support/ToastChecks.h"
#include "threads/Clock.h"
#include "utility_windows/ui/WhatsNewPresenter.h"
#include "widgets/PillButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

class Delegate : public ::testing::Test {
protected:
    // The session's permissions unless the test brings its own.
    explicit Delegate(bool setupDone = true, PermissionsService* permissions = nullptr)
    {
        test::storeSetupDone(setupDone);
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        relauncher = std::make_unique<Relauncher>(settings->store(), QStringLiteral("/nonexistent/app"), 1,
                                                  [this](const QString&, const QStringList&) {
                                                      ++relaunches;
                                                      return true;
                                                  });
        delegate = std::make_unique<AppDelegate>(
            AppDelegateParts{*settings, openAIKey, permissions ? *permissions : test::sessionPermissions(),
                             test::thisMachine(), updateState, clock, *relauncher, toasts, DeveloperLogStore::shared(),
                             nullptr});
    }

    // The windows the delegate leaves to a later turn go before the settings
    // they read: their permission rows still hear the process-wide service.
    ~Delegate() override
    {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void launch()
    {
        delegate->start();
        QCoreApplication::processEvents();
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
    int relaunches = 0;
    std::unique_ptr<AppDelegate> delegate;
};

// A feedback service on a local server, with one report queued by an
// earlier run, set up before the delegate is made.
class QueuedFeedbackFromLastRun {
protected:
    QueuedFeedbackFromLastRun()
    {
        server.server().Post("/api/feedback", [this](const httplib::Request& request, httplib::Response& response) {
            if (QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                    .object()
                    .value(QStringLiteral("message"))
                == QStringLiteral("queued last time"))
                ++delivered;
            response.status = 200;
        });
        server.start();
        qputenv("QRV_FEEDBACK_BASE_URL", server.baseUrl().toUtf8());
        FeedbackRequestPayload payload;
        payload.type = QStringLiteral("bug_report");
        payload.message = QStringLiteral("queued last time");
        payload.appVersion = payload.platform = payload.device = payload.locale = QStringLiteral("x");
        const auto store = AppPaths::openSettings();
        store->setValue(QStringLiteral("feedback.retryQueue"),
                        QueuedFeedbackList::toData(
                            {QueuedFeedback{QUuid::createUuid(),
                                            QDateTime(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc()), payload}}));
        store->sync();
    }
    ~QueuedFeedbackFromLastRun() { qunsetenv("QRV_FEEDBACK_BASE_URL"); }

    std::atomic<int> delivered = 0;
    test::LocalHttpServer server;
};

class DelegateWithQueuedFeedback : public QueuedFeedbackFromLastRun, public Delegate {};

class DelegateBeforeSetup : public Delegate {
protected:
    DelegateBeforeSetup() : Delegate(false) {}
};

// This session as it is, except that the sound server refuses to record:
// the microphone may not be used.
class RefusedMicrophone {
protected:
    static PermissionProbes probes()
    {
        PermissionProbes probes = PermissionProbes::session();
        probes.microphoneAuthorization = [](const QString&) { return MicrophoneAuthorization::denied; };
        return probes;
    }
    SystemClock permissionClock;
    PermissionsService refusedMicrophone{probes(), permissionClock};
};

class DelegateWithoutMicrophone : public RefusedMicrophone, public Delegate {
protected:
    DelegateWithoutMicrophone() : Delegate(true, &refusedMicrophone) {}
};

// A sound server of the test's own that is hung (stopped with SIGSTOP: it
// takes connections and answers nothing) before the app is made. The
// microphone counts as authorised, so the launch's warm-ups run.
class HungSoundServer {
protected:
    static PermissionProbes probes()
    {
        PermissionProbes probes = PermissionProbes::session();
        probes.microphoneAuthorization = [](const QString&) { return MicrophoneAuthorization::authorized; };
        probes.microphoneProbeWaits = false;
        return probes;
    }
    test::PrivateSoundServer server{QStringLiteral("hung-launch-pulse")};
    bool hung = server.isReady() && server.hang();
    SystemClock permissionClock;
    PermissionsService grantedMicrophone{probes(), permissionClock};
};

class DelegateWithAHungSoundServer : public HungSoundServer, public Delegate {
protected:
    DelegateWithAHungSoundServer() : Delegate(true, &grantedMicrophone) {}
};

// The recorder asks the sound server off the main thread; true once every
// question it asked was answered.
bool serverAnswered(const AudioRecorder& recorder)
{
    return !recorder.isAskingServer();
}

// How many record streams the sound server has open on the source of that
// name (-1: no such source).
int recordStreamsOn(const QString& source)
{
    QByteArray sources;
    test::runProgram(QStringLiteral("pactl"), {"list", "short", "sources"}, &sources);
    QByteArray index;
    for (const QByteArray& line : sources.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1 && fields.at(1) == source.toUtf8())
            index = fields.at(0);
    }
    if (index.isEmpty())
        return -1;
    QByteArray outputs;
    test::runProgram(QStringLiteral("pactl"), {"list", "short", "source-outputs"}, &outputs);
    int streams = 0;
    for (const QByteArray& line : outputs.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1 && fields.at(1) == index)
            ++streams;
    }
    return streams;
}

QStringList enabledItems(QMenu* menu)
{
    QStringList names;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            names << action->objectName();
    return names;
}

} // namespace

TEST_F(DelegateBeforeSetup, EveryWayInOpensTheSetupAndHotkeysRest)
{
    launch();
    ASSERT_NE(delegate->windows().window(AppWindow::setup), nullptr); // opened at launch
    EXPECT_TRUE(delegate->trayIcon().exists());
    EXPECT_EQ(enabledItems(delegate->buildTrayMenu()), (QStringList{"check_for_updates", "quit"}));
    EXPECT_TRUE(delegate->hotkeyPolicy().areHotkeysSuppressed());
    EXPECT_TRUE(delegate->hotkeyPolicy().isRecordingBlocked());

    delegate->windows().close(AppWindow::setup);
    delegate->trayIconClicked(false);
    EXPECT_NE(delegate->windows().window(AppWindow::setup), nullptr);
    EXPECT_FALSE(delegate->popup().isShown());

    delegate->windows().close(AppWindow::setup);
    delegate->hotkeyPolicy().startRecording(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return delegate->windows().window(AppWindow::setup) != nullptr; }));
    EXPECT_TRUE(delegate->coordinator().state().isIdle());

    // No permission check is scheduled before setup; the update checks still are.
    clock.advance(1s);
    EXPECT_EQ(delegate->launch().permissionChecksRun(), 0);
}

TEST_F(Delegate, AfterSetupTheMenuIsWholeAndALeftClickTogglesTheWindow)
{
    launch();
    EXPECT_EQ(delegate->windows().window(AppWindow::setup), nullptr);
    EXPECT_EQ(enabledItems(delegate->buildTrayMenu()),
              (QStringList{"check_for_updates", "show_window", "settings", "projects", "help", "quit"}));
    EXPECT_FALSE(delegate->hotkeyPolicy().areHotkeysSuppressed());
    delegate->trayIconClicked(false);
    EXPECT_TRUE(delegate->popup().isShown());
    delegate->trayIconClicked(false);
    EXPECT_FALSE(delegate->popup().isShown());

    settings->setIsMainOnboardingActive(true); // the main window's tour runs
    EXPECT_TRUE(delegate->hotkeyPolicy().areHotkeysSuppressed());
}

TEST_F(Delegate, TheTrayMenuAndTheNavigatorOpenTheProjectsWindow)
{
    launch();
    WindowHost& panels = delegate->windows();
    QMenu* menu = delegate->buildTrayMenu();
    QAction* projects = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QStringLiteral("projects"))
            projects = action;
    }
    ASSERT_NE(projects, nullptr);
    projects->trigger();
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::projects) != nullptr; }));
    auto* view = qobject_cast<ProjectsView*>(panels.window(AppWindow::projects)->content());
    ASSERT_NE(view, nullptr) << "the projects window, not a placeholder";
    EXPECT_EQ(panels.window(AppWindow::projects)->size(), QSize(920, 620));

    panels.close(AppWindow::projects);
    delegate->navigator().showProjects(); // the main window's header and the settings page ask here
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::projects) != nullptr; }));
    EXPECT_NE(qobject_cast<ProjectsView*>(panels.window(AppWindow::projects)->content()), nullptr);
}

TEST_F(Delegate, EscapeClosesWhatIsOpenAndOtherwisePassesTheKeyOn)
{
    launch();
    EXPECT_FALSE(delegate->hotkeyPolicy().escapePressed()); // nothing open: the key reaches the frontmost app
    delegate->popup().showPopup(true);
    delegate->shellWindows().showSettings(std::nullopt); // closes the popup, opens settings
    delegate->popup().showPopup(true);
    ASSERT_TRUE(delegate->popup().isShown());
    EXPECT_TRUE(delegate->hotkeyPolicy().escapePressed());
    EXPECT_FALSE(delegate->popup().isShown());
    EXPECT_EQ(delegate->windows().window(AppWindow::settings), nullptr);
}

TEST_F(Delegate, EscapeInAnOpenMenuClosesOnlyTheMenuWhicheverSeesThePressFirst)
{
    launch();
    delegate->popup().showPopup(true);
    ASSERT_TRUE(delegate->popup().isShown());
    const auto pressEscapeIn = [](QMenu& menu) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&menu, &press);
    };

    // The session-wide press comes first, while the menu is still open.
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Cloud"));
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        EXPECT_FALSE(delegate->hotkeyPolicy().escapePressed());
        pressEscapeIn(menu);
        EXPECT_FALSE(menu.isVisible());
        EXPECT_TRUE(delegate->popup().isShown());
    }
    // The menu closes on the press first; the session-wide press follows.
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Markdown"));
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        pressEscapeIn(menu);
        ASSERT_FALSE(menu.isVisible());
        EXPECT_FALSE(delegate->hotkeyPolicy().escapePressed());
        EXPECT_TRUE(delegate->popup().isShown());
    }
    // The next press with no menu open closes the window as before.
    EXPECT_TRUE(delegate->hotkeyPolicy().escapePressed());
    EXPECT_FALSE(delegate->popup().isShown());
}

// A drop-down of the settings window is a popup of its own: Escape closes it
// and leaves the window open, whether the window or the session-wide press
// sees the key first; the press after that closes the window.
TEST_F(Delegate, EscapeInAnOpenDropDownOfTheSettingsClosesOnlyTheDropDown)
{
    launch();
    delegate->shellWindows().showSettings(SettingsPage::general);
    HostedWindow* window = delegate->windows().window(AppWindow::settings);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, qrv::test::kWindowWaitMs));
    QComboBox* box = nullptr;
    for (QComboBox* candidate : window->findChildren<QComboBox*>()) {
        if (candidate->isVisible() && candidate->count() > 1) {
            box = candidate;
            break;
        }
    }
    ASSERT_NE(box, nullptr) << "the general page has a drop-down";
    // Escape as the window system delivers it to the open drop-down's list.
    const auto pressEscapeInDropDown = [&] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && popup->isAncestorOf(focus) ? focus : popup, Qt::Key_Escape);
    };
    for (const bool sessionPressFirst : {true, false}) {
        box->showPopup();
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        if (sessionPressFirst) {
            EXPECT_FALSE(delegate->hotkeyPolicy().escapePressed());
        }
        pressEscapeInDropDown();
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        if (!sessionPressFirst) {
            EXPECT_FALSE(delegate->hotkeyPolicy().escapePressed());
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(delegate->windows().window(AppWindow::settings), window) << sessionPressFirst;
        EXPECT_TRUE(window->isVisible()) << sessionPressFirst;
    }
    // With no drop-down open the press closes the window.
    EXPECT_TRUE(delegate->hotkeyPolicy().escapePressed());
    EXPECT_EQ(delegate->windows().window(AppWindow::settings), nullptr);
}

TEST_F(Delegate, EscapeAnswersTheOpenQuestionsFirstAndOnlyThenClosesTheWindows)
{
    launch();
    delegate->popup().showPopup(true);
    ASSERT_TRUE(delegate->popup().isShown());

    // The continue-dictation question takes Escape as "go on dictating".
    std::optional<bool> goOn;
    delegate->wiring().continuePrompt().askToExtend(InterfaceLanguage::english, 15,
                                                    [&](bool answer) { goOn = answer; });
    ASSERT_TRUE(delegate->wiring().continuePrompt().isOpen());
    EXPECT_TRUE(delegate->hotkeyPolicy().escapePressed());
    EXPECT_EQ(goOn, std::optional<bool>(true));
    EXPECT_FALSE(delegate->wiring().continuePrompt().isOpen());
    EXPECT_TRUE(delegate->popup().isShown());

    // The cancel question is closed as "keep recording".
    bool taken = false;
    QTimer::singleShot(0, delegate.get(), [&] { taken = delegate->hotkeyPolicy().escapePressed(); });
    std::optional<CancelRecordingAnswer> cancelAnswer;
    delegate->askToCancelRecording([&](CancelRecordingAnswer answer) { cancelAnswer = answer; });
    EXPECT_EQ(cancelAnswer, std::optional(CancelRecordingAnswer::keepRecording));
    EXPECT_TRUE(taken);
    EXPECT_TRUE(delegate->popup().isShown());

    // Nothing is asked any more: the windows close.
    EXPECT_TRUE(delegate->hotkeyPolicy().escapePressed());
    EXPECT_FALSE(delegate->popup().isShown());
}

TEST_F(Delegate, OnAVisibleQuickInsertPanelTheQuestionsOfARecordingAreSheetsOnItAndHidingAllAnswersStop)
{
    launch();
    const QString root = test::testTempDir() + QStringLiteral("/panel-project");
    ASSERT_TRUE(QDir().mkpath(root));
    QFile file(root + QStringLiteral("/notes.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    if (!delegate->projects().activeProject())
        delegate->projects().setActiveProject(delegate->projects().addProject(root).project->id);
    delegate->projects().waitForWalks();
    QuickInsertPanelPresenter& panel = delegate->quickInsertPanel();
    panel.show(InterfaceLanguage::english, {});
    ASSERT_NE(panel.window(), nullptr) << "a project is active";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));

    // The question whether to go on: a sheet, modal to the panel alone.
    std::optional<bool> goOn;
    delegate->wiring().continuePrompt().askToExtend(InterfaceLanguage::english, 15,
                                                    [&](bool answer) { goOn = answer; });
    auto* prompt = panel.window()->findChild<QMessageBox*>(QStringLiteral("continueDictationPrompt"));
    ASSERT_NE(prompt, nullptr) << "the question belongs to the panel";
    EXPECT_EQ(prompt->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(prompt->isVisible());

    // Hiding every window answers it: stop.
    delegate->popup().showPopup(false);
    EXPECT_TRUE(delegate->hideAllWindows());
    EXPECT_EQ(goOn, std::optional<bool>(false));
    EXPECT_FALSE(delegate->wiring().continuePrompt().isOpen());
    EXPECT_FALSE(panel.isShowing());

    // The cancel question on the panel is a sheet too, answered when it closes.
    panel.show(InterfaceLanguage::english, {});
    ASSERT_NE(panel.window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    std::optional<CancelRecordingAnswer> cancelAnswer;
    delegate->askToCancelRecording([&](CancelRecordingAnswer answer) { cancelAnswer = answer; });
    auto* question = panel.window()->findChild<QMessageBox*>(QStringLiteral("cancelRecordingQuestion"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(cancelAnswer) << "a sheet does not wait: the answer comes when it closes";
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::DestructiveRole)
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(),
              localizedString(QStringLiteral("recording.cancel_recording"), InterfaceLanguage::english));
    cancel->click();
    EXPECT_EQ(cancelAnswer, std::optional(CancelRecordingAnswer::cancelRecording));

    // Escape closes an open sheet as "keep recording".
    cancelAnswer.reset();
    delegate->askToCancelRecording([&](CancelRecordingAnswer answer) { cancelAnswer = answer; });
    EXPECT_TRUE(delegate->hotkeyPolicy().escapePressed());
    EXPECT_EQ(cancelAnswer, std::optional(CancelRecordingAnswer::keepRecording));
    EXPECT_TRUE(panel.isShowing());
}

TEST_F(Delegate, AQuickInsertPanelOpeningWhileTheMainWindowIsShownStaysClearOfIt)
{
    launch();
    const QString root = test::testTempDir() + QStringLiteral("/clear-project");
    ASSERT_TRUE(QDir().mkpath(root));
    if (!delegate->projects().activeProject())
        delegate->projects().setActiveProject(delegate->projects().addProject(root).project->id);
    delegate->projects().waitForWalks();
    delegate->popup().showPopup(false);
    ASSERT_TRUE(delegate->popup().isShown());
    const QRect mainWindow = delegate->popup().popup()->frameGeometry();

    QuickInsertPanelPresenter& panel = delegate->quickInsertPanel();
    AppPaths::openSettings()->remove(QStringLiteral("projectQuickInsertPanelFrame"));
    ASSERT_FALSE(panel.rememberedFrame()) << "the panel has no frame of its own yet";
    panel.show(InterfaceLanguage::english, {});
    ASSERT_NE(panel.window(), nullptr);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect centred(visible.x() + (visible.width() - 640) / 2, visible.y() + (visible.height() - 460) / 2, 640,
                        460);
    // The window manager may first place the new window itself, then apply
    // the frame the panel asks for after mapping it.
    const QRect clear = QuickInsertPanelPlacement::clearOf(centred, mainWindow, visible);
    test::waitUntil([&] { return panel.window()->geometry() == clear; });
    EXPECT_EQ(panel.window()->geometry(), clear);
    panel.close();
}

// A project-file dictation shows the quick-insert panel and the main window
// at once. On the usual screen and, in the run CMakeLists.txt adds, on a
// 1024 x 768 one, both with a tray along the top that reserves its strip:
// neither covers the other and both lie in the work area the window manager
// announces, whether the panel opens for the first time or at a frame stored
// by an earlier run right where the main window opens. The pictures of the
// screen are kept under artifacts/screen-<size>/.
class DelegateRecordingIntoAProject : public Delegate {
protected:
    void recordAndLook(const char* name)
    {
        test::PipeSource microphone(QStringLiteral("qrv_side_by_side_mic"));
        ASSERT_TRUE(microphone.isLoaded());
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setSelectedMicrophoneUID(microphone.name());
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setHotkeyAppRules({});
        bool stored = false;
        openAIKey.setKey(QStringLiteral("sk-side-by-side-0123456789"), [&](auto) { stored = true; });
        ASSERT_TRUE(waitUntil([&] { return stored; }));
        launch();
        const QString root = test::testTempDir() + QStringLiteral("/side-by-side-project");
        ASSERT_TRUE(QDir().mkpath(root));
        for (const char* file : {"README.md", "main.cpp", "notes.txt"}) {
            QFile out(root + u'/' + QString::fromLatin1(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        if (!delegate->projects().activeProject())
            delegate->projects().setActiveProject(delegate->projects().addProject(root).project->id);
        delegate->projects().waitForWalks();

        QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen->size();
        EXPECT_LT(screen->availableGeometry().height(), size.height()) << "the tray reserves its strip";
        QuickInsertPanelPresenter& panel = delegate->quickInsertPanel();
        delegate->hotkeyPolicy().projectFileHotkey(std::nullopt);
        ASSERT_TRUE(waitUntil([&] {
            return delegate->coordinator().state().isRecording() && panel.isShowing() && delegate->popup().isShown();
        })) << delegate->coordinator().errorMessage().value_or("").toStdString();
        EXPECT_TRUE(delegate->popup().isInRecordingMode());
        QWidget* mainWindow = delegate->popup().popup();
        QWidget* panelWindow = panel.window();
        // The window manager places windows after mapping them: the verdict
        // is on where they come to rest.
        waitUntil([&] { return !mainWindow->frameGeometry().intersects(panelWindow->frameGeometry()); },
                  std::chrono::seconds(5));
        const auto text = [](const QRect& r) {
            return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+"
                   + std::to_string(r.y());
        };
        EXPECT_FALSE(mainWindow->frameGeometry().intersects(panelWindow->frameGeometry()))
            << "the main window " << text(mainWindow->frameGeometry()) << " and the panel "
            << text(panelWindow->frameGeometry()) << " overlap";
        test::expectInsideAvailableArea(mainWindow, "main window");
        test::expectInsideAvailableArea(panelWindow, "quick-insert panel");
        const QString folder = test::artifactsDir(QStringLiteral("screen-%1x%2").arg(size.width()).arg(size.height()));
        test::runProgram(QStringLiteral("import"),
                         {"-window", "root", folder + QStringLiteral("/recording-%1.png").arg(QLatin1String(name))});
        delegate->coordinator().cancelRecording();
        ASSERT_TRUE(waitUntil([&] { return delegate->coordinator().state().isIdle() && !panel.isShowing(); }));
    }
};

TEST_F(DelegateRecordingIntoAProject, DuringARecordingTheQuickInsertPanelOpensBesideTheMainWindow)
{
    AppPaths::openSettings()->remove(QStringLiteral("projectQuickInsertPanelFrame"));
    recordAndLook("panel-first-time");
}

TEST_F(DelegateRecordingIntoAProject, DuringARecordingAPanelStoredWhereTheMainWindowOpensMovesOutOfItsWay)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QuickInsertPanelPlacement::saveFrame(QRect(area.right() + 1 - 700, area.top(), 700, 500));
    recordAndLook("panel-stored-under-the-main-window");
}

namespace {

// A local stand-in for OpenAI's recognition, on before the app is made: it
// hears every recording as the same words.
class CloudStandIn {
protected:
    CloudStandIn()
    {
        server.server().Post("/v1/audio/transcriptions", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("Words for the window.", "text/plain");
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());
    }
    ~CloudStandIn() { qunsetenv("QRV_OPENAI_BASE_URL"); }

    test::LocalHttpServer server;
};

class DelegateDictatingInTheCloud : public CloudStandIn, public Delegate {};

} // namespace

// Started by the hotkey or by the main window's record button, stopped by
// either: a dictation started in the window is copied, never pasted, and
// the window stays on screen to show its result; one started by the hotkey
// closes the window it opened for the recording.
TEST_F(DelegateDictatingInTheCloud, AMainWindowDictationIsCopiedNeverPastedAndKeepsTheWindowForItsResultHoweverItStops)
{
    test::PipeSource microphone(QStringLiteral("qrv_window_dictation_mic"));
    ASSERT_TRUE(microphone.isLoaded());
    settings->setTranscriptionEngine(TranscriptionEngine::openai);
    settings->setRecognitionLanguage(RecognitionLanguage::english);
    settings->setSelectedMicrophoneUID(microphone.name());
    settings->setAutoPasteEnabled(true);
    settings->setAutoCopyResult(true);
    settings->setHasSeenMainOnboarding(true);
    settings->setIsMainOnboardingActive(false);
    settings->setHasSeenPermissionsOnboarding(true);
    bool stored = false;
    openAIKey.setKey(QStringLiteral("sk-window-dictation-0123456789"), [&](auto) { stored = true; });
    ASSERT_TRUE(waitUntil([&] { return stored; }));
    launch();
    DictationCoordinator& vm = delegate->coordinator();
    TrayPopupPresenter& window = delegate->popup();
    std::vector<std::int16_t> speech = test::speechSamples(QStringLiteral("en"),
                                                           QStringLiteral("words for the window"));
    ASSERT_GT(speech.size(), 16000u) << "espeak-ng made no speech";
    const std::vector<std::int16_t> tail = test::silence(0.5);
    speech.insert(speech.end(), tail.begin(), tail.end());
    const auto recordButton = [&]() -> QAbstractButton* {
        QWidget* popup = window.popup();
        auto* view = popup ? popup->findChild<ContentView*>() : nullptr;
        return view ? view->optionsBar()->recordButton() : nullptr;
    };

    struct Row {
        const char* name;
        bool startInWindow;
        bool stopInWindow;
    };
    const Row rows[] = {
        {"button, button", true, true},
        {"button, hotkey", true, false},
        {"hotkey, hotkey", false, false},
        {"hotkey, button", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QGuiApplication::clipboard()->clear();
        if (row.startInWindow) {
            window.showPopup(true);
            ASSERT_TRUE(waitUntil([&] { return window.isShown() && recordButton() && recordButton()->isEnabled(); }));
            recordButton()->click();
        } else {
            window.closePopup();
            ASSERT_TRUE(waitUntil([&] { return !window.isShown(); }));
            delegate->hotkeyPolicy().startRecording(std::nullopt);
        }
        ASSERT_TRUE(waitUntil([&] { return vm.state().isRecording() && window.isShown(); }))
            << vm.errorMessage().value_or(QString()).toStdString();
        ASSERT_TRUE(microphone.write(speech));
        ASSERT_TRUE(waitUntil([&] { return delegate->services().recorder().detectedSpeechDuration() > 0.5; }));
        if (row.stopInWindow) {
            ASSERT_TRUE(waitUntil([&] { return recordButton() && recordButton()->isEnabled(); }));
            recordButton()->click();
        } else {
            delegate->hotkeyPolicy().stopRecording();
        }
        // The paste waits for its target on the app's clock.
        ASSERT_TRUE(waitUntil([&] {
            clock.advance(100ms);
            return vm.state().isResult();
        })) << vm.errorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(vm.state().original(), QStringLiteral("Words for the window."));
        // The window leaves its recording mode on a later turn; then it has
        // decided whether it stays.
        ASSERT_TRUE(waitUntil([&] { return !window.isInRecordingMode(); }));
        if (row.startInWindow) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Words for the window."));
            EXPECT_FALSE(vm.lastInjection().has_value()) << "nothing was pasted";
            EXPECT_TRUE(window.isShown()) << "the window stays to show the result";
        } else {
            EXPECT_TRUE(waitUntil([&] { return !window.isShown(); })) << "the window the recording opened closes";
        }
    }
}

TEST_F(Delegate, TheNavigatorOpensEachWindowOnALaterTurn)
{
    launch();
    AppNavigator& navigator = delegate->navigator();
    WindowHost& panels = delegate->windows();

    navigator.showSettings(SettingsPage::hotkeys);
    EXPECT_EQ(panels.window(AppWindow::settings), nullptr); // never inside the caller's handler
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings) != nullptr; }));
    auto* opened = qobject_cast<SettingsView*>(panels.window(AppWindow::settings)->content());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->selectedPage(), SettingsPage::hotkeys);
    navigator.closeSettings();
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings) == nullptr; }));

    navigator.showProjects();
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::projects) != nullptr; }));
    navigator.showMainWindow();
    ASSERT_TRUE(waitUntil([&] { return delegate->popup().isShown(); }));

    // The tour again: the settings window goes, the main window stays up.
    navigator.showSettings();
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings) != nullptr; }));
    navigator.repeatMainOnboarding();
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings) == nullptr; }));
    EXPECT_TRUE(delegate->popup().isShown());
}

TEST_F(Delegate, TheNavigatorOpensTheFeedbackFormForADictationOrInGeneral)
{
    launch();
    AppNavigator& navigator = delegate->navigator();
    FeedbackWindows& windows = delegate->feedback().windows();

    navigator.showFeedback();
    EXPECT_EQ(windows.openForm(), nullptr); // never inside the caller's handler
    ASSERT_TRUE(waitUntil([&] { return windows.openForm() != nullptr; }));
    EXPECT_EQ(windows.openForm()->state().context(), FeedbackInitialContext::general());
    EXPECT_FALSE(windows.openForm()->state().canSend()) << "this build has no feedback service address";

    TranscriptionHistoryItem item;
    item.id = QUuid::createUuid();
    item.text = QStringLiteral("hello");
    navigator.showRecognitionFeedback(item);
    ASSERT_TRUE(waitUntil([&] {
        return windows.openForm() && windows.openForm()->state().context() == FeedbackInitialContext::recognition(item);
    }));
    navigator.closeFeedback();
    EXPECT_EQ(windows.openForm(), nullptr);
}

// Each window the app opens lies inside the available area of the screen,
// in every interface language: on the usual screen and, in the runs that
// CMakeLists.txt adds, on 1024 x 768 and 1366 x 768 screens with a panel.
// The pictures are kept under artifacts/screen-<size>/.
TEST_F(Delegate, EveryWindowFitsTheAvailableAreaOfTheScreen)
{
    launch();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QString folder = test::artifactsDir(QStringLiteral("screen-%1x%2").arg(screen.width()).arg(screen.height()));
    AppNavigator& navigator = delegate->navigator();
    WindowHost& panels = delegate->windows();
    AppUtilityWindows utility(*settings, test::sessionPermissions(), panels, navigator);
    const auto shoot = [&](QWidget* window, const QString& name, InterfaceLanguage language) {
        window->grab().save(folder + QStringLiteral("/%1-%2.png").arg(name, rawValue(language)));
    };
    for (const InterfaceLanguage language :
         {InterfaceLanguage::russian, InterfaceLanguage::english, InterfaceLanguage::ukrainian}) {
        settings->setInterfaceLanguage(language);
        const std::string where = rawValue(language).toStdString();

        navigator.showSettings(SettingsPage::speechRecognition);
        ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings) != nullptr; }));
        HostedWindow* settingsWindow = panels.window(AppWindow::settings);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow, qrv::test::kWindowWaitMs));
        auto* view = qobject_cast<SettingsView*>(settingsWindow->content());
        ASSERT_NE(view, nullptr);
        test::expectInsideAvailableArea(settingsWindow, "settings " + where, {view->closeButton()});
        shoot(settingsWindow, QStringLiteral("settings"), language);
        navigator.closeSettings();
        ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings) == nullptr; }));

        navigator.showProjects();
        ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::projects) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panels.window(AppWindow::projects), qrv::test::kWindowWaitMs));
        test::expectInsideAvailableArea(panels.window(AppWindow::projects), "projects " + where);
        shoot(panels.window(AppWindow::projects), QStringLiteral("projects"), language);
        panels.close(AppWindow::projects);

        const struct {
            AppWindow id;
            const char* name;
            std::function<void()> open;
        } utilities[] = {
            {AppWindow::help, "help", [&] { utility.showHelp(); }},
            {AppWindow::openAIKeyHelp, "key-help", [&] { utility.showOpenAIKeyHelp(); }},
            {AppWindow::licenseAgreement, "license",
             [&] { utility.showLegalDocument(LegalDocument::licenseAgreement); }},
            {AppWindow::thirdPartyNotices, "notices",
             [&] { utility.showLegalDocument(LegalDocument::thirdPartyNotices); }},
        };
        for (const auto& window : utilities) {
            window.open();
            ASSERT_TRUE(waitUntil([&] { return panels.window(window.id) != nullptr; })) << window.name;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(panels.window(window.id), qrv::test::kWindowWaitMs));
            test::expectInsideAvailableArea(panels.window(window.id), window.name + (" " + where));
            shoot(panels.window(window.id), QString::fromLatin1(window.name), language);
            panels.close(window.id);
        }

        // The feedback form at its tallest: a dictation's report, with its
        // diagnostics attached.
        TranscriptionHistoryItem item;
        item.id = QUuid::createUuid();
        item.text = QStringLiteral("hello");
        navigator.showRecognitionFeedback(item);
        FeedbackWindows& feedback = delegate->feedback().windows();
        ASSERT_TRUE(waitUntil([&] { return feedback.openForm() != nullptr; }));
        FeedbackForm* form = feedback.openForm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form, qrv::test::kWindowWaitMs));
        for (QCheckBox* box : form->findChildren<QCheckBox*>()) {
            if (box->isVisible() && box->isEnabled() && !box->isChecked())
                box->click();
        }
        QCoreApplication::processEvents();
        test::expectInsideAvailableArea(form, "feedback " + where);
        shoot(form, QStringLiteral("feedback"), language);
        navigator.closeFeedback();

        navigator.showMainWindow();
        ASSERT_TRUE(waitUntil([&] { return delegate->popup().isShown(); }));
        test::expectInsideAvailableArea(delegate->popup().popup(), "main window " + where);
        delegate->popup().closePopup();

        delegate->shellWindows().showPermissions();
        ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::permissions) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panels.window(AppWindow::permissions), qrv::test::kWindowWaitMs));
        test::expectInsideAvailableArea(panels.window(AppWindow::permissions), "permissions " + where);
        shoot(panels.window(AppWindow::permissions), QStringLiteral("permissions"), language);
        delegate->shellWindows().closePermissions();

        // Without notes for this version the preview shows a stand-in card.
        delegate->whatsNew().showManually();
        QWidget* whatsNew = delegate->whatsNew().window();
        ASSERT_NE(whatsNew, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(whatsNew, qrv::test::kWindowWaitMs));
        test::expectInsideAvailableArea(whatsNew, "what's new " + where);
        shoot(whatsNew, QStringLiteral("whats-new"), language);
        delegate->whatsNew().closeWindow(std::nullopt);

        // A toast has no frame of its own and goes by itself a moment later.
        toasts.show(localizedString(QStringLiteral("history_delete_failed"), language));
        ASSERT_NE(toasts.currentPanel(), nullptr);
        const QRect toast = toasts.currentPanel()->geometry();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(toast))
            << "toast " << where << " at " << toast.x() << "," << toast.y();
    }
}

TEST_F(DelegateWithQueuedFeedback, TheLaunchSendsTheReportsQueuedByAnEarlierRun)
{
    EXPECT_EQ(delegate->feedback().service().queueStore().load().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0) << "nothing is sent before the launch";
    launch();
    FeedbackQueueStore& queue = delegate->feedback().service().queueStore();
    ASSERT_TRUE(waitUntil([&] { return delivered == 1 && queue.load().isEmpty(); }));
}

TEST_F(Delegate, TheSettingsWindowOpensOnTheAskedPageAndAnOpenOneSwitchesToIt)
{
    launch();
    AppNavigator& navigator = delegate->navigator();
    WindowHost& panels = delegate->windows();
    navigator.showSettings(SettingsPage::speechRecognition);
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings) != nullptr; }));
    auto* view = qobject_cast<SettingsView*>(panels.window(AppWindow::settings)->content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectedPage(), SettingsPage::speechRecognition);
    // The window takes the view's size, lowered where the work area (the
    // screen less the tray's strip) has less room.
    EXPECT_EQ(panels.window(AppWindow::settings)->width(), 960);
    EXPECT_LE(panels.window(AppWindow::settings)->height(), 760);
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings)->isVisible(); }));
    test::expectInsideAvailableArea(panels.window(AppWindow::settings), "settings", {view->closeButton()});

    // The open window switches; no second one is built.
    navigator.showSettings(SettingsPage::hotkeys);
    ASSERT_TRUE(waitUntil([&] { return view->selectedPage() == SettingsPage::hotkeys; }));
    EXPECT_EQ(panels.window(AppWindow::settings)->content(), view);
    // The tray menu's Settings brings the open window forward as it is.
    delegate->showSettings();
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.window(AppWindow::settings)->content(), view);
    EXPECT_EQ(view->selectedPage(), SettingsPage::hotkeys);

    // Its close button drops the window.
    view->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return panels.window(AppWindow::settings) == nullptr; }));
}

TEST_F(DelegateBeforeSetup, TheNavigatorOpensTheSetupInsteadOfAWindowThatNeedsIt)
{
    launch();
    AppNavigator& navigator = delegate->navigator();
    WindowHost& panels = delegate->windows();
    const std::vector<std::pair<const char*, std::function<void()>>> asks{
        {"settings", [&] { navigator.showSettings(SettingsPage::general); }},
        {"projects", [&] { navigator.showProjects(); }},
        {"main window", [&] { navigator.showMainWindow(); }},
        {"help", [&] { navigator.showHelp(); }},
    };
    for (const auto& [name, ask] : asks) {
        panels.close(AppWindow::setup);
        ask();
        EXPECT_TRUE(waitUntil([&] { return panels.window(AppWindow::setup) != nullptr; })) << name;
        EXPECT_EQ(panels.window(AppWindow::settings), nullptr) << name;
        EXPECT_EQ(panels.window(AppWindow::projects), nullptr) << name;
        EXPECT_FALSE(delegate->popup().isShown()) << name;
    }
}

TEST_F(DelegateBeforeSetup, WithoutDesktopSoundSettingsTheMicrophoneAlertFallsBackToTheHelpThroughTheNavigator)
{
    launch();
    WindowHost& panels = delegate->windows();
    panels.close(AppWindow::setup);
    // The permissions service found no settings program to open: the help
    // is asked for, which before setup gives way to the setup window.
    emit test::sessionPermissions().settingsPaneUnavailable(PermissionsService::kMicrophonePane);
    EXPECT_TRUE(waitUntil([&] { return panels.window(AppWindow::setup) != nullptr; }));
}

TEST_F(Delegate, WhenTheAppStopsBeingActiveOnlyTheMainWindowCloses)
{
    launch();
    delegate->shellWindows().showSettings(std::nullopt);
    HostedWindow* settingsWindow = delegate->windows().window(AppWindow::settings);
    delegate->popup().showPopup(false);
    delegate->handleAppDeactivated();
    EXPECT_FALSE(delegate->popup().isShown());
    EXPECT_EQ(delegate->windows().window(AppWindow::settings), settingsWindow); // what the user typed there stays
    EXPECT_TRUE(settingsWindow->isVisible());
}

TEST_F(Delegate, TheLaunchChecksPermissionsAfterSevenTenthsOfASecond)
{
    launch();
    clock.advance(699ms);
    EXPECT_EQ(delegate->launch().permissionChecksRun(), 0);
    clock.advance(1ms);
    EXPECT_EQ(delegate->launch().permissionChecksRun(), 1);
}

TEST_F(Delegate, TheLaunchWarmsUpTheChosenMicrophoneOnceAfterOneAndAHalfSeconds)
{
    test::PipeSource microphone(QStringLiteral("qrv_warm_up_mic"));
    ASSERT_TRUE(microphone.isLoaded());
    settings->setSelectedMicrophoneUID(microphone.name());
    launch();
    AudioRecorder& recorder = delegate->services().recorder();
    ASSERT_EQ(recordStreamsOn(microphone.name()), 0);

    clock.advance(1499ms);
    EXPECT_EQ(delegate->launch().warmUpsStarted(), 0);
    EXPECT_FALSE(recorder.isWarmingUpInput());
    clock.advance(1ms);
    EXPECT_EQ(delegate->launch().warmUpsStarted(), 1);
    ASSERT_TRUE(recorder.isWarmingUpInput());
    ASSERT_TRUE(waitUntil([&] { return serverAnswered(recorder); }));
    EXPECT_EQ(recordStreamsOn(microphone.name()), 1) << "the chosen microphone is opened, not the default one";
    // The input is let go again once warm.
    ASSERT_TRUE(waitUntil([&] { return recorder.hasWarmedUpInput(); }));
    EXPECT_TRUE(waitUntil([&] { return recordStreamsOn(microphone.name()) == 0; }));

    // The second round at 5 s finds the input warm and opens nothing.
    clock.advance(3499ms);
    EXPECT_EQ(delegate->launch().warmUpsStarted(), 1);
    clock.advance(1ms);
    EXPECT_EQ(delegate->launch().warmUpsStarted(), 2);
    EXPECT_FALSE(recorder.isWarmingUpInput());
    EXPECT_EQ(recordStreamsOn(microphone.name()), 0);
}

TEST_F(Delegate, AWarmUpThatFindsTheMicrophoneBusyIsLeftToTheRoundAtFiveSeconds)
{
    test::PipeSource microphone(QStringLiteral("qrv_busy_mic"));
    ASSERT_TRUE(microphone.isLoaded());
    settings->setSelectedMicrophoneUID(microphone.name());
    launch();
    AudioRecorder& recorder = delegate->services().recorder();
    // The settings window's level meter has the input at 1.5 s.
    recorder.startMonitoring(microphone.name());
    ASSERT_TRUE(waitUntil([&] { return serverAnswered(recorder); }));
    ASSERT_EQ(recordStreamsOn(microphone.name()), 1);
    clock.advance(1500ms);
    EXPECT_EQ(delegate->launch().warmUpsStarted(), 1);
    EXPECT_FALSE(recorder.isWarmingUpInput());
    EXPECT_FALSE(recorder.hasWarmedUpInput()) << "a skipped warm-up is not counted as done";
    recorder.stopMonitoring(true);
    ASSERT_TRUE(waitUntil([&] { return recordStreamsOn(microphone.name()) == 0; }));

    clock.advance(3500ms);
    EXPECT_EQ(delegate->launch().warmUpsStarted(), 2);
    EXPECT_TRUE(recorder.isWarmingUpInput());
    ASSERT_TRUE(waitUntil([&] { return serverAnswered(recorder); }));
    EXPECT_EQ(recordStreamsOn(microphone.name()), 1);
    EXPECT_TRUE(waitUntil([&] { return recorder.hasWarmedUpInput(); }));
}

// The session's microphone reading is given (the fixture's permissions say
// the microphone is usable): what is checked is that the launch's own steps
// reach the tray and that its warm-up asks the hung server off the event loop.
TEST_F(DelegateWithAHungSoundServer, WithTheMicrophoneReadTheLaunchReachesTheTrayAndItsWarmUpWaitsOffTheEventLoop)
{
    ASSERT_TRUE(hung);
    const auto resume = qScopeGuard([&] { server.resume(); });
    launch();
    EXPECT_TRUE(delegate->trayIcon().exists());
    AudioRecorder& recorder = delegate->services().recorder();

    const std::optional<bool> warming = test::whenTheNextEventRuns(
        [&] {
            clock.advance(1500ms);
            ASSERT_EQ(delegate->launch().warmUpsStarted(), 1);
        },
        [&] { return recorder.isWarmingUpInput(); });
    EXPECT_EQ(warming, std::optional(true)) << "the event loop waited for the hung sound server";
    EXPECT_FALSE(recorder.hasWarmedUpInput());

    // Once the server answers, the input is warmed up: by this round, or by
    // the one at 5 s when the server's time ran out first.
    server.resume();
    ASSERT_TRUE(waitUntil([&] { return !recorder.isWarmingUpInput(); }, 30s));
    clock.advance(3500ms);
    EXPECT_EQ(delegate->launch().warmUpsStarted(), 2);
    EXPECT_TRUE(waitUntil([&] { return recorder.hasWarmedUpInput() && !recorder.isWarmingUpInput(); }, 30s));
}

TEST_F(DelegateWithoutMicrophone, NoWarmUpTouchesAMicrophoneTheAppMayNotUse)
{
    test::PipeSource microphone(QStringLiteral("qrv_refused_mic"));
    ASSERT_TRUE(microphone.isLoaded());
    settings->setSelectedMicrophoneUID(microphone.name());
    launch();
    clock.advance(5s);
    EXPECT_EQ(delegate->launch().warmUpsStarted(), 0);
    EXPECT_FALSE(delegate->services().recorder().isWarmingUpInput());
    EXPECT_FALSE(delegate->services().recorder().hasWarmedUpInput());
    EXPECT_EQ(recordStreamsOn(microphone.name()), 0);
}

TEST_F(Delegate, AQuitChosenByTheUserClosesEverythingAndNeverRelaunches)
{
    launch();
    settings->store().setValue(Relauncher::kFlagKey, true); // a permission request of this run
    delegate->popup().showPopup(true);
    delegate->shellWindows().showProjects();
    delegate->quit();
    EXPECT_TRUE(delegate->isQuitting());
    EXPECT_FALSE(delegate->popup().isShown());
    EXPECT_FALSE(delegate->windows().window(AppWindow::projects)->isVisible()); // closed, still held
    delegate->aboutToQuit();
    EXPECT_EQ(relaunches, 0);
}

TEST_F(Delegate, TerminationFromOutsideRelaunchesAfterARequestOfThisRun)
{
    launch();
    settings->store().setValue(Relauncher::kFlagKey, true);
    delegate->prepareToQuit();
    delegate->aboutToQuit();
    EXPECT_EQ(relaunches, 1);
}

TEST_F(Delegate, EscapeAlsoClosesTheDeveloperLogWindow)
{
    launch();
    QWidget* log = showDeveloperLogPanel(InterfaceLanguage::english, delegate->services().clipboard());
    ASSERT_TRUE(log->isVisible());
    EXPECT_TRUE(delegate->hotkeyPolicy().escapePressed());
    EXPECT_FALSE(log->isVisible());
    EXPECT_FALSE(delegate->hotkeyPolicy().escapePressed());
}

TEST_F(Delegate, DeveloperModeSwitchedOffOrAResetTakesTheDeveloperLogAway)
{
    launch();
    settings->setDeveloperModeUnlocked(true);
    settings->setDeveloperModeEnabled(true);
    delegate->navigator().showSettings(SettingsPage::developer);
    WindowHost& windows = delegate->windows();
    ASSERT_TRUE(waitUntil([&] { return windows.window(AppWindow::settings) != nullptr; }));
    auto* view = qobject_cast<SettingsView*>(windows.window(AppWindow::settings)->content());
    ASSERT_NE(view, nullptr);

    showDeveloperLogPanel(InterfaceLanguage::english, delegate->services().clipboard());
    settings->setDeveloperModeEnabled(true); // no change: the log stays
    EXPECT_NE(developerLogPanel(), nullptr);
    settings->setDeveloperModeEnabled(false);
    EXPECT_EQ(developerLogPanel(), nullptr);

    // A reset also closes a log opened while developer mode was off.
    showDeveloperLogPanel(InterfaceLanguage::english, delegate->services().clipboard());
    emit view->resettingAllSettings();
    EXPECT_EQ(developerLogPanel(), nullptr);
}

// The app's version, as main() sets it, for the length of a test.
struct AppVersionForTest {
    AppVersionForTest() { QCoreApplication::setApplicationVersion(QStringLiteral(QRV_APP_VERSION)); }
    ~AppVersionForTest() { QCoreApplication::setApplicationVersion(QString()); }
    Q_DISABLE_COPY_MOVE(AppVersionForTest)
};

TEST_F(Delegate, AfterAnUpdateTheLaunchShowsWhatsNewOnceAfterOnePointFourSeconds)
{
    // The previous run was an older version; this build ships news for its own.
    const AppVersionForTest version;
    {
        const auto store = AppPaths::openSettings();
        store->setValue(WhatsNewPresenter::kLastLaunchedVersionKey, QStringLiteral("0.0.1"));
        store->sync();
    }
    launch();
    ASSERT_TRUE(test::sessionPermissions().allPermissionsGranted()) << "this session has all three";
    clock.advance(1399ms);
    EXPECT_EQ(delegate->whatsNew().window(), nullptr);
    clock.advance(1ms);
    ASSERT_NE(delegate->whatsNew().window(), nullptr);
    delegate->whatsNew().closeWindow(QStringLiteral(QRV_APP_VERSION));
    EXPECT_EQ(AppPaths::openSettings()->value(WhatsNewPresenter::kLastSeenVersionKey).toString(),
              QStringLiteral(QRV_APP_VERSION));
}

TEST_F(DelegateBeforeSetup, WhatsNewWaitsUntilSetupIsDone)
{
    const AppVersionForTest version;
    {
        const auto store = AppPaths::openSettings();
        store->setValue(WhatsNewPresenter::kLastLaunchedVersionKey, QStringLiteral("0.0.1"));
        store->sync();
    }
    launch();
    clock.advance(2s);
    EXPECT_EQ(delegate->whatsNew().window(), nullptr);
    EXPECT_EQ(AppPaths::openSettings()->value(WhatsNewPresenter::kLastLaunchedVersionKey).toString(),
              QStringLiteral("0.0.1"))
        << "the version is not settled either";
}

// A hotkey press while the sound server hangs: the tray and the open main
// window show at once that the recording is starting, and when the start is
// given up they say why.
TEST_F(DelegateWithAHungSoundServer, APressIsShownAtOnceWhileTheStartWaitsAndAStartGivenUpSaysWhy)
{
    ASSERT_TRUE(hung);
    const auto resume = qScopeGuard([&] { server.resume(); });
    bool stored = false;
    openAIKey.setKey(QStringLiteral("sk-hung-server-0123456789"), [&](auto) { stored = true; });
    ASSERT_TRUE(waitUntil([&] { return stored; }));
    settings->setTranscriptionEngine(TranscriptionEngine::openai);
    launch();
    TrayIcon& tray = delegate->trayIcon();
    ASSERT_TRUE(tray.exists());
    DictationCoordinator& coordinator = delegate->coordinator();
    delegate->popup().showPopup(false);
    auto* stateArea = delegate->popup().popup()->content()->findChild<StateArea*>();
    ASSERT_NE(stateArea, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tray.iconKind() == TrayIcon::IconKind::idle; }));

    QElapsedTimer sincePress;
    sincePress.start();
    delegate->hotkeyPolicy().startRecording(std::nullopt); // the toggle hotkey, as the monitor hands it on
    ASSERT_TRUE(waitUntil([&] { return tray.iconKind() == TrayIcon::IconKind::spinner; }, 30s));
    const qint64 shownAfterMs = sincePress.elapsed();
    std::cout << "[ figures  ] the tray showed the press " << shownAfterMs << " ms after it" << std::endl;
    EXPECT_LE(shownAfterMs, 500) << "the press shows within half a second, not when the server answers";
    EXPECT_TRUE(coordinator.isStartingRecording()) << "still waiting for the server";
    EXPECT_TRUE(tray.isSpinnerRunning());
    EXPECT_EQ(stateArea->content(), StateArea::Content::starting);

    // The server never answers: the start is given up, and the tray and the
    // window leave the starting look with the reason shown.
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isStartingRecording(); }, 60s));
    EXPECT_FALSE(coordinator.state().isRecording());
    ASSERT_TRUE(coordinator.errorMessage().has_value());
    EXPECT_TRUE(coordinator.errorMessage()->startsWith(
        localizedString(QStringLiteral("capture.error.sound_server_not_answering"), settings->interfaceLanguage())))
        << "a server that does not answer is not a missing microphone: " << coordinator.errorMessage()->toStdString();
    EXPECT_TRUE(waitUntil([&] { return tray.iconKind() == TrayIcon::IconKind::idle && !tray.isSpinnerRunning(); }));
    EXPECT_EQ(stateArea->content(), StateArea::Content::error);
    EXPECT_TRUE(toasts.isPresenting()) << "the hotkey's press is answered in a notice";
}

namespace {

// A sound server of the test's own whose only input, besides the microphone
// a test plugs in, is the null sink's monitor (what the speakers play), and
// a local stand-in for OpenAI's recognition that keeps how much audio each
// request carried. Both are up before the app is made.
class MicrophoneToUnplug {
protected:
    MicrophoneToUnplug()
    {
        server.server().Post("/v1/audio/transcriptions", [this](const httplib::Request& request,
                                                                httplib::Response& response) {
            audioBytes = request.has_file("file") ? request.get_file_value("file").content.size() : 0;
            ++requests;
            response.set_content("Said before the cut.", "text/plain");
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());
    }
    ~MicrophoneToUnplug() { qunsetenv("QRV_OPENAI_BASE_URL"); }

    static PermissionProbes probes()
    {
        PermissionProbes probes = PermissionProbes::session();
        probes.microphoneAuthorization = [](const QString&) { return MicrophoneAuthorization::authorized; };
        probes.microphoneProbeWaits = false;
        return probes;
    }

    test::PrivateSoundServer soundServer{QStringLiteral("unplug-pulse"), test::PrivateSoundServer::Inputs::monitorOnly};
    test::LocalHttpServer server;
    std::atomic<int> requests = 0;
    std::atomic<std::size_t> audioBytes = 0;
    SystemClock permissionClock;
    PermissionsService grantedMicrophone{probes(), permissionClock};
};

class DelegateWithAMicrophoneToUnplug : public MicrophoneToUnplug, public Delegate {
protected:
    DelegateWithAMicrophoneToUnplug() : Delegate(true, &grantedMicrophone) {}

    // Cloud recognition with a key, pasted, recording `microphone`.
    void dictateInTheCloudFrom(const test::PipeSource& microphone)
    {
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        settings->setSelectedMicrophoneUID(microphone.name());
        settings->setAutoPasteEnabled(true);
        settings->setHasSeenMainOnboarding(true);
        settings->setIsMainOnboardingActive(false);
        settings->setHasSeenPermissionsOnboarding(true);
        bool stored = false;
        openAIKey.setKey(QStringLiteral("sk-unplugged-0123456789"), [&](auto) { stored = true; });
        ASSERT_TRUE(waitUntil([&] { return stored; }));
    }
};

} // namespace

// The input goes away in the middle of a hotkey dictation: the microphone
// is unplugged and the sound server moves the recording to the speakers'
// monitor, the only input left, or to another microphone that is the
// default; or the sound server itself goes. The recording ends then, for
// that reason and without a press: the tray and the main window leave
// recording, a notice says why, the stream is closed, and what was said
// before is recognised and pasted where the user dictated.
TEST_F(DelegateWithAMicrophoneToUnplug, AnInputLostMidRecordingEndsItWithoutAPressSaysWhyAndPastesWhatCameBefore)
{
    ASSERT_TRUE(soundServer.isReady());
    std::optional<test::PipeSource> microphone;
    microphone.emplace(QStringLiteral("qrv_unplugged_mid_dictation"));
    ASSERT_TRUE(microphone->isLoaded());
    ASSERT_NO_FATAL_FAILURE(dictateInTheCloudFrom(*microphone));
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    launch();
    DictationCoordinator& vm = delegate->coordinator();
    AudioRecorder& recorder = delegate->services().recorder();
    TrayIcon& tray = delegate->trayIcon();
    TrayPopupPresenter& window = delegate->popup();
    const QString notice = localizedString(QStringLiteral("recording_interrupted"), InterfaceLanguage::english);
    // All but the last unfinished block of what the microphone played is in
    // the recording's file.
    const auto recordedSamples = [] { return qint64(test::samplesInNewestRecording()); };

    std::optional<test::PipeSource> otherMicrophone;
    struct Row {
        const char* name;
        std::function<void()> loseTheInput;
        // What `pactl` counts of record streams once it is over: none, or -1
        // where the server is gone and cannot be asked.
        int recordStreamsAfter = 0;
    };
    const Row rows[] = {
        {"the microphone unplugged", [&] { microphone.reset(); }}, // its module goes
        // No input at all is left, not even a monitor: the server ends the
        // recording's stream.
        {"the microphone unplugged with nothing else to record from",
         [&] {
             QByteArray modules;
             ASSERT_EQ(test::runProgram(QStringLiteral("pactl"), {"list", "short", "modules"}, &modules), 0);
             for (const QByteArray& line : modules.split('\n')) {
                 const QList<QByteArray> fields = line.split('\t');
                 if (fields.size() > 1 && fields[1] == "module-null-sink") {
                     ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                                                {"unload-module", QString::fromLatin1(fields[0])}),
                               0);
                 }
             }
             microphone.reset();
         }},
        // Another microphone is the system default: the server moves the
        // recording onto it, and the chosen microphone is gone all the same.
        {"the chosen microphone unplugged beside another that is the default",
         [&] {
             otherMicrophone.emplace(QStringLiteral("qrv_other_default_microphone"));
             ASSERT_TRUE(otherMicrophone->isLoaded());
             ASSERT_EQ(test::runProgram(QStringLiteral("pactl"), {"set-default-source", otherMicrophone->name()}), 0);
             microphone.reset();
         }},
        {"the sound server gone", [&] { soundServer.kill(); }, -1},
    };
    int dictations = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!microphone) {
            // Another microphone plugged in for the next dictation.
            microphone.emplace(QStringLiteral("qrv_plugged_in_next"));
            ASSERT_TRUE(microphone->isLoaded());
            settings->setSelectedMicrophoneUID(microphone->name());
        }
        // The notices of the last dictation have been read.
        for (int shown = 0; toasts.isPresenting() && shown <= ToastPresenter::kMaxWaiting; ++shown)
            toasts.dismissCurrent();
        ASSERT_FALSE(toasts.isPresenting());
        ASSERT_TRUE(waitUntil([&] { return target.hasFocus(); })) << "the editor lost the keyboard focus";

        // The toggle hotkey, as the monitor hands it on, in the editor.
        const auto frontmost = delegate->services().windowTracker().frontmostApplication();
        ASSERT_TRUE(frontmost.has_value());
        ASSERT_EQ(frontmost->pid, target.pid());
        delegate->hotkeyPolicy().startRecording(frontmost);
        ASSERT_TRUE(waitUntil([&] {
            return vm.state().isRecording() && tray.iconKind() == TrayIcon::IconKind::recording
                   && window.isInRecordingMode();
        })) << vm.errorMessage().value_or(QString()).toStdString();
        auto* stateArea = window.popup()->content()->findChild<StateArea*>();
        ASSERT_NE(stateArea, nullptr);
        EXPECT_EQ(stateArea->content(), StateArea::Content::recording);
        std::vector<std::int16_t> speech = test::speechSamples(QStringLiteral("en"),
                                                               QStringLiteral("said before the cut"));
        ASSERT_GT(speech.size(), 16000u) << "espeak-ng made no speech";
        const std::vector<std::int16_t> tail = test::silence(0.5);
        speech.insert(speech.end(), tail.begin(), tail.end());
        ASSERT_TRUE(microphone->write(speech));
        ASSERT_TRUE(waitUntil([&] {
            return recordedSamples() + AudioRecorder::kRecordingBlockFrames > qint64(speech.size());
        })) << "the app recorded "
            << recordedSamples() << " of " << speech.size() << " samples";
        // The speech has been measured as well (on the main thread, after
        // the file got it).
        ASSERT_TRUE(waitUntil([&] { return recorder.detectedSpeechDuration() > 0.5; }));
        ASSERT_EQ(test::PrivateSoundServer::recordStreams(), 1);

        ASSERT_NO_FATAL_FAILURE(row.loseTheInput());
        // Decided on the state and on why it ended: the recording has ended
        // without a press, because its input went away.
        ASSERT_TRUE(waitUntil([&] { return !vm.state().isRecording(); }))
            << "the recording went on after its input went away";
        EXPECT_FALSE(recorder.isRecording());
        ASSERT_TRUE(recorder.lastRecordingError().has_value());
        EXPECT_EQ(recorder.lastRecordingError()->kind(), AudioRecorderError::Kind::CaptureInterrupted);
        ASSERT_TRUE(waitUntil([&] { return toasts.isPresenting(); }));
        test::expectToastShownWhole(toasts, notice, QStringLiteral("recording-interrupted-mid-dictation-en"));
        EXPECT_TRUE(waitUntil([&] {
            return tray.iconKind() != TrayIcon::IconKind::recording && !window.isInRecordingMode()
                   && stateArea->content() != StateArea::Content::recording;
        })) << "the tray or the main window still show a recording";
        EXPECT_TRUE(waitUntil([&] { return test::PrivateSoundServer::recordStreams() == row.recordStreamsAfter; }))
            << "the stream on the speakers' monitor or the other microphone was left open: "
            << test::PrivateSoundServer::recordStreams();

        // What came before the cut is recognised and pasted into the editor;
        // the paste waits for its target on the app's clock.
        ASSERT_TRUE(waitUntil([&] {
            clock.advance(100ms);
            return vm.state().isResult();
        })) << vm.errorMessage().value_or(QString()).toStdString();
        ++dictations;
        EXPECT_EQ(requests.load(), dictations);
        EXPECT_GE(audioBytes.load(), (speech.size() - tail.size()) * 2) << "the speech before the cut was not sent";
        EXPECT_TRUE(waitUntil([&] {
            return target.text().count(QStringLiteral("Said before the cut.")) == dictations;
        })) << "the editor holds: "
            << target.text().toStdString();
        EXPECT_TRUE(waitUntil([&] { return tray.iconKind() == TrayIcon::IconKind::idle; }));
    }
}

// Under "System default" the sound server moves a recording whose
// microphone went to another microphone: the recording goes on from it, a
// notice names it, and what is said into it is recorded.
TEST_F(DelegateWithAMicrophoneToUnplug, UnderTheSystemDefaultAMoveToAnotherMicrophoneGoesOnAndNamesIt)
{
    ASSERT_TRUE(soundServer.isReady());
    std::optional<test::PipeSource> first(std::in_place, QStringLiteral("qrv_default_first"));
    ASSERT_TRUE(first->isLoaded());
    ASSERT_NO_FATAL_FAILURE(dictateInTheCloudFrom(*first));
    settings->setSelectedMicrophoneUID(std::nullopt);
    test::PipeSource second(QStringLiteral("qrv_default_second"));
    ASSERT_TRUE(second.isLoaded());
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"), {"set-default-source", first->name()}), 0);
    launch();
    DictationCoordinator& vm = delegate->coordinator();
    AudioRecorder& recorder = delegate->services().recorder();
    ASSERT_TRUE(waitUntil([&] {
        const QList<MicrophoneDevice> listed = recorder.availableMicrophones();
        return std::any_of(listed.begin(), listed.end(),
                           [&](const MicrophoneDevice& d) { return d.id == second.name(); });
    }));
    QString secondName;
    for (const MicrophoneDevice& device : recorder.availableMicrophones()) {
        if (device.id == second.name())
            secondName = device.name;
    }
    delegate->hotkeyPolicy().startRecording(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return vm.state().isRecording(); }))
        << vm.errorMessage().value_or(QString()).toStdString();
    ASSERT_EQ(test::PrivateSoundServer::recordStreams(), 1);
    for (int shown = 0; toasts.isPresenting() && shown <= ToastPresenter::kMaxWaiting; ++shown)
        toasts.dismissCurrent();

    first.reset(); // unplugged: the server moves the recording to the other microphone
    ASSERT_TRUE(waitUntil([&] { return toasts.isPresenting(); })) << "no notice of the move";
    const ToastPanel* moved = test::expectToastShownWhole(
        toasts, localizedString(QStringLiteral("recording_moved_to"), InterfaceLanguage::english).arg(secondName),
        QStringLiteral("recording-moved-to-another-microphone-en"));
    ASSERT_NE(moved, nullptr);
    // A long device name gives way in its middle: its end, which tells one
    // microphone from another, is still there.
    EXPECT_TRUE(moved->shownText().contains(QStringLiteral("second.fifo"))) << moved->shownText().toStdString();
    EXPECT_TRUE(vm.state().isRecording()) << "the recording ended although a microphone was there";
    std::vector<std::int16_t> speech = test::speechSamples(QStringLiteral("en"),
                                                           QStringLiteral("still speaking into the other microphone"));
    ASSERT_GT(speech.size(), 16000u) << "espeak-ng made no speech";
    ASSERT_TRUE(second.write(speech)) << "the other microphone is not recorded";
    EXPECT_TRUE(waitUntil([&] { return recorder.detectedSpeechDuration() > 0.5; }));
    EXPECT_TRUE(vm.state().isRecording());
    delegate->hotkeyPolicy().stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !vm.state().isRecording(); }));
    EXPECT_FALSE(recorder.lastRecordingError().has_value()) << "the recording was cut";
}

// The question whether to cancel the recording is open when the microphone
// goes: the recording has ended as a stop ends it, and the question closes
// unanswered, so no answer of the user's acts on a recording that is over.
TEST_F(DelegateWithAMicrophoneToUnplug, TheQuestionWhetherToCancelClosesWhenTheMicrophoneGoes)
{
    ASSERT_TRUE(soundServer.isReady());
    std::optional<test::PipeSource> microphone;
    microphone.emplace(QStringLiteral("qrv_unplugged_while_asked"));
    ASSERT_TRUE(microphone->isLoaded());
    ASSERT_NO_FATAL_FAILURE(dictateInTheCloudFrom(*microphone));
    launch();
    DictationCoordinator& vm = delegate->coordinator();
    delegate->hotkeyPolicy().startRecording(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return vm.state().isRecording(); }))
        << vm.errorMessage().value_or(QString()).toStdString();
    std::vector<std::int16_t> speech = test::speechSamples(QStringLiteral("en"), QStringLiteral("still speaking"));
    ASSERT_GT(speech.size(), 16000u) << "espeak-ng made no speech";
    ASSERT_TRUE(microphone->write(speech));
    ASSERT_TRUE(waitUntil([&] { return delegate->services().recorder().detectedSpeechDuration() > 0.5; }));

    // The question waits for its answer; meanwhile the microphone goes.
    QTimer::singleShot(0, delegate.get(), [&] { microphone.reset(); });
    bool boundReached = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
        boundReached = true;
        delegate->dismissCancelQuestion();
    });
    bound.start(20s);
    std::optional<CancelRecordingAnswer> answer;
    delegate->askToCancelRecording([&](CancelRecordingAnswer given) { answer = given; });
    bound.stop();
    EXPECT_FALSE(boundReached) << "the question stayed open after the recording ended";
    EXPECT_EQ(answer, std::optional(CancelRecordingAnswer::keepRecording));
    EXPECT_FALSE(vm.state().isRecording());
    EXPECT_EQ(delegate->cancelQuestion().dialog(), nullptr);
    // What was said is recognised and kept, as at a stop.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(100ms);
        return !vm.state().isTranscribing();
    }));
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(vm.state(), TranscriptionState::result(QStringLiteral("Said before the cut.")));
}
