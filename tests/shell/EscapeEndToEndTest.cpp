// SPDX-License-Identifier: MIT
// Escape during a recording, pressed as a keyboard would on a desktop with a
// window manager, a tray host and a sound server: the app's own composition
// (its hotkey monitor on the X server, its hotkey policy, the quick-insert
// panel of a real project and the question whether to cancel) while another
// application has the focus. A plain recording is cancelled at once; in a
// project-file dictation Escape first empties the panel's search, then
// closes it, and only then asks before cancelling.
#include "shell/AppDelegate.h"

#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/HardwareProfiler.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyMonitorControl.h"
#include "dictation/ui/CancelRecordingQuestion.h"
#include "permissions/PermissionsService.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ui/QuickInsertPanelPresenter.h"
#include "shell/AppServices.h"
#include "shell/Relauncher.h"
#include "shell/SetupGate.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"
#include "support/PasteTarget.h"
#include "support/ProjectTrees.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

#include <gtest/gtest.h>

// Xlib last: its macros clash with Qt and GoogleTest names.
#include "support/XTestKeyboard.h"

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

class EscapeOnTheDesktop : public ::testing::Test {
protected:
    EscapeOnTheDesktop()
    {
        {
            const auto store = AppPaths::openSettings();
            store->setValue(SetupGate::kSetupCompletedVersionKey, 1);
            store->sync();
        }
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setSelectedMicrophoneUID(source.name());
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setHotkeyAppRules({});
        settings->setToggleHotkey(KeyCombo::defaultToggleHotkey());
        settings->setProjectFileHotkey(KeyCombo::defaultProjectFileHotkey());
        bool stored = false;
        openAIKey.setKey(QStringLiteral("sk-escape-0123456789abcdef"), [&](auto) { stored = true; });
        EXPECT_TRUE(waitUntil([&] { return stored; }));
        relauncher = std::make_unique<Relauncher>(settings->store(), QStringLiteral("/nonexistent/app"), 1,
                                                  [](const QString&, const QStringList&) { return true; });
        delegate = std::make_unique<AppDelegate>(AppDelegateParts{*settings, openAIKey, test::sessionPermissions(),
                                                                  test::thisMachine(), updateState, clock, *relauncher,
                                                                  toasts, DeveloperLogStore::shared(), nullptr});
    }

    ~EscapeOnTheDesktop() override
    {
        if (delegate->coordinator().state().isRecording())
            delegate->coordinator().cancelRecording();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The app started, with a project whose files the panel shows, and its
    // hotkey monitor watching the keyboard while the editor has the focus.
    void launchBesideTheEditor()
    {
        ASSERT_TRUE(source.isLoaded());
        ASSERT_TRUE(keyboard.isOpen());
        ASSERT_TRUE(target.waitUntilActive());
        delegate->start();
        QCoreApplication::processEvents();
        for (const char* path : {"README.md", "docs/readme-old.txt", "src/main.cpp"})
            test::writeTreeFile(projectDir, path);
        ProjectProfileStore& projects = delegate->projects();
        projects.setActiveProject(projects.addProject(projectDir).project->id);
        projects.waitForWalks();
        ASSERT_TRUE(waitUntil([&] {
            HotkeyManager* manager = delegate->hotkeyMonitor().manager();
            return manager && manager->isWatching();
        })) << "the hotkey monitor runs on this display";
    }

    DictationCoordinator& vm() { return delegate->coordinator(); }
    QuickInsertPanelPresenter& panel() { return delegate->quickInsertPanel(); }
    QMessageBox* question() { return delegate->cancelQuestion().dialog(); }

    void pressProjectFileHotkey()
    {
        keyboard.down(XK_Super_L);
        keyboard.tap(XK_Alt_R);
        keyboard.up(XK_Super_L);
    }

    test::PipeSource source{QStringLiteral("qrv_escape_mic")};
    QString projectDir = test::testTempDir() + QStringLiteral("/escape-project");
    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    UpdateState updateState;
    test::ManualClock clock;
    SystemClock toastClock;
    ToastPresenter toasts{toastClock};
    std::unique_ptr<Relauncher> relauncher;
    std::unique_ptr<AppDelegate> delegate;
    test::PasteTarget target{/*ownClipboard=*/true};
    test::XTestKeyboard keyboard;
};

} // namespace

TEST_F(EscapeOnTheDesktop, EscapeCancelsARecordingAtOnceWithoutAsking)
{
    launchBesideTheEditor();
    AudioRecorder& recorder = delegate->services().recorder();

    // A plain recording, started with the toggle hotkey.
    keyboard.tap(XK_Alt_R);
    ASSERT_TRUE(waitUntil([&] { return vm().state().isRecording(); }))
        << vm().errorMessage().value_or("").toStdString();
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return vm().state().isIdle(); }));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(question(), nullptr) << "nothing was asked";

    // A project-file dictation whose search was never used: the same.
    pressProjectFileHotkey();
    ASSERT_TRUE(waitUntil([&] { return vm().state().isRecording() && panel().isShowing(); }))
        << vm().errorMessage().value_or("").toStdString();
    EXPECT_TRUE(vm().isTemporaryProjectFileMode());
    EXPECT_TRUE(target.hasFocus()) << "the panel left the focus with the editor";
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return vm().state().isIdle(); }));
    EXPECT_FALSE(panel().isShowing());
    EXPECT_EQ(question(), nullptr);
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(EscapeOnTheDesktop, AfterASearchEscapeEmptiesItClosesItAndThenAsksBeforeCancelling)
{
    launchBesideTheEditor();
    pressProjectFileHotkey();
    ASSERT_TRUE(waitUntil([&] { return vm().state().isRecording() && panel().isShowing(); }))
        << vm().errorMessage().value_or("").toStdString();

    // Typed letters go to the panel's search through the global key route.
    for (KeySym key : {XK_r, XK_e, XK_a, XK_d})
        keyboard.tap(key);
    ASSERT_TRUE(waitUntil([&] { return panel().searchState().text() == QStringLiteral("read"); }))
        << panel().searchState().text().toStdString();
    EXPECT_TRUE(vm().didUseProjectSearchDuringRecording());

    // First Escape: the typed text goes, the search stays open.
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return panel().searchState().text().isEmpty(); }));
    EXPECT_TRUE(panel().searchState().isVisible());
    EXPECT_TRUE(vm().state().isRecording());
    EXPECT_EQ(question(), nullptr);

    // Second: the search closes; the panel and the recording stay.
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !panel().searchState().isVisible(); }));
    EXPECT_TRUE(panel().isShowing());
    EXPECT_TRUE(vm().state().isRecording());
    EXPECT_EQ(question(), nullptr);

    // Third: the question, as a sheet on the panel; the recording goes on.
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return question() && question()->isVisible(); }));
    EXPECT_EQ(question()->parentWidget(), panel().window());
    EXPECT_EQ(question()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(vm().state().isRecording());

    // Fourth: the question closes as "go on dictating".
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return question() == nullptr || !question()->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm().state().isRecording());
    EXPECT_TRUE(panel().isShowing());

    // Asked again and answered "cancel recording": the recording ends.
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return question() && question()->isVisible(); }));
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* button : question()->buttons()) {
        if (question()->buttonRole(button) == QMessageBox::DestructiveRole)
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return vm().state().isIdle(); }));
    EXPECT_FALSE(panel().isShowing());
    EXPECT_FALSE(delegate->services().recorder().isRecording());
}
