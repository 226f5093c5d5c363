// SPDX-License-Identifier: MIT
// A project-file dictation on real parts: an X server with a window manager
// and a focused text field in another application, keys pressed through
// XTest, speech played into a capture source, a local server answering each
// slice, the real project store and quick-insert panel. The panel appears
// without taking the focus, typed keys (Latin and, under a Russian layout
// alone or locked as the second of two, Cyrillic) reach its search and not
// the field, Return puts the chosen
// file's path into the dictation, shortcuts still reach the field, and the
// pasted text holds the paths where they were picked.
#include "dictation/DictationCoordinator.h"

#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/OpenAIWhisperService.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/AppDictationServices.h"
#include "dictation/AudioRecorderSession.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyPolicy.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "platform/DesktopFileManager.h"
#include "platform/KeyEventSource.h"
#include "platform/PlatformFactory.h"
#include "platform/SystemClipboard.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11InputCapabilities.h"
#include "platform/x11/X11PasteInjector.h"
#include "projects/ProjectProfileFiles.h"
#include "projects/ProjectProfileStore.h"
#include "projects/QuickInsertPanelPlacement.h"
#include "projects/ui/QuickInsertPanelPresenter.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeDictationShell.h"
#include "support/FakeSecretStore.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/ProjectTrees.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

// Xlib last: its macros clash with Qt and GoogleTest names.
#include "support/XTestKeyboard.h"

#include <X11/Xatom.h>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

// The dictation's clock: real timers, but "now" is the position in the
// recorded audio, which the test sets as it writes speech. The capture
// source hands samples on as fast as they are written, so wall time says
// nothing about where in the recording a marker falls.
class AudioPositionClock final : public Clock {
public:
    QDateTime now() const override { return m_start.addMSecs(m_positionMs); }
    void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override
    {
        m_timers.runAfter(delay, context, std::move(work));
    }
    void setPosition(std::size_t samples) { m_positionMs = qint64(samples) * 1000 / 16000; }

private:
    QDateTime m_start = QDateTime::currentDateTimeUtc();
    qint64 m_positionMs = 0;
    SystemClock m_timers;
};

// The window the window manager calls active (_NET_ACTIVE_WINDOW).
quint64 activeWindow()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    quint64 window = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1)
        window = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return window;
}

bool setLayout(const QString& layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0;
}

class ProjectFileEndToEnd : public ::testing::Test {
protected:
    ProjectFileEndToEnd()
    {
        QFile::remove(AppPaths::settingsFilePath());
        QDir(ProjectProfileFiles::storageDirectory()).removeRecursively();
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        settings->setAutoPasteEnabled(true);
        settings->setAutoAIFixAfterTranscription(false);
        settings->setTranslateToEnglish(false);
        settings->setSelectedMicrophoneUID(source.name());
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setHotkeyAppRules({});
        settings->setToggleHotkey(KeyCombo::defaultToggleHotkey());
        settings->setClipboardInsertionHotkey(KeyCombo::defaultClipboardInsertionHotkey());

        server.server().Post("/v1/audio/transcriptions", [this](const httplib::Request&, httplib::Response& response) {
            const int number = ++requests;
            response.set_content(number == 1   ? "Open the file"
                                 : number == 2 ? "and compare it with"
                                               : "please.",
                                 "text/plain");
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());

        for (const char* path :
             {"README.md", "docs/readme-old.txt", "src/thread.c", "отчёты/привет.md", "отчёты/итоги.md"})
            test::writeTreeFile(projectDir.path() + "/demo", path);
        projects.load();
        const QUuid id = projects.addProject(projectDir.path() + "/demo").project->id;
        waitUntil([&] { return !projects.isIndexing(id); }, 30s);

        cloud = std::make_unique<OpenAIWhisperService>(openAIKey.keyProvider());
        recorder = std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend());
        session = std::make_unique<AudioRecorderSession>(*recorder);
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("projectEndToEndHistory"));
        services.onHasOpenAIKey = [this] { return openAIKey.hasUsableKey(); };
        services.onRecognize = [this](TranscriptionEngine, const QString& path, const std::optional<QString>& code,
                                      const std::optional<QString>& prompt, TextCompletion done) {
            return AppDictationServices::recognizeWith(cloud.get(), path, code, prompt, &context, std::move(done));
        };
        services.onApplyDictionaryAliases = AppDictationServices::dictionaryAliases;
        services.onIsLocalModelInstalled = [](bool) { return false; };
        DictationCoordinatorParts parts{*settings, *session, services, *history, clipboard,
                                        injector,  windows,  clock,    host,     dictationPermissions};
        parts.quickInsertPanel = &panel;
        vm = std::make_unique<DictationCoordinator>(parts);

        keySource = PlatformFactory::createKeyEventSource();
        permissions = std::make_unique<PermissionsService>(
            PermissionProbes{[] { return probeX11InputCapabilities(); },
                             [](const QString&) { return MicrophoneAuthorization::authorized; },
                             {}},
            clock);
        continuePrompt = std::make_unique<ContinueDictationPrompt>(clock);
        policy = std::make_unique<HotkeyPolicy>(*vm, *continuePrompt, *recorder, *settings, shell);
        manager = std::make_unique<HotkeyManager>(*settings, *permissions, *keySource, windows, *policy);
        // As the app shell does: typed keys go to the search while the panel
        // shows during a recording.
        const auto followSearch = [this] {
            manager->refreshSwallowableKeys();
            manager->setProjectSearchTakesKeys(panel.isShowing() && vm->state().isRecording());
        };
        QObject::connect(vm.get(), &DictationCoordinator::stateChanged, manager.get(), followSearch);
        QObject::connect(&panel, &QuickInsertPanelPresenter::showingChanged, manager.get(), followSearch);
    }

    ~ProjectFileEndToEnd() override
    {
        setLayout(QStringLiteral("us"));
        manager->stop();
        panel.close();
        server.stop();
        projects.waitForWalks();
    }

    void storeKey(const QString& key)
    {
        bool done = false;
        openAIKey.setKey(key, [&](auto) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    void speak(const QString& words)
    {
        auto samples = test::silence(0.3);
        const auto speech = test::speechSamples(QStringLiteral("en"), words);
        ASSERT_GT(speech.size(), 8000u) << "espeak-ng made no speech";
        samples.insert(samples.end(), speech.begin(), speech.end());
        const auto tail = test::silence(0.3);
        samples.insert(samples.end(), tail.begin(), tail.end());
        const double heardBefore = recorder->speechDuration();
        ASSERT_TRUE(source.write(samples));
        written += samples.size();
        ASSERT_TRUE(waitUntil([&] { return recorder->speechDuration() >= heardBefore + 0.3; }));
        clock.setPosition(written);
    }

    void type(std::initializer_list<KeySym> keys)
    {
        for (KeySym key : keys)
            keyboard.tap(key);
    }

    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    test::PipeSource source{QStringLiteral("qrv_project_mic")};
    test::LocalHttpServer server;
    std::atomic<int> requests{0};
    QObject context;
    QTemporaryDir projectDir;
    ProjectProfileStore projects;
    DesktopFileManager fileManager;
    QuickInsertPanelPresenter panel{projects, fileManager, nullptr};
    std::unique_ptr<OpenAIWhisperService> cloud;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<AudioRecorderSession> session;
    std::unique_ptr<TranscriptionHistoryStore> history;
    SystemClipboard clipboard;
    X11PasteInjector injector;
    X11ActiveWindowTracker windows;
    AudioPositionClock clock;
    test::FakeDictationHost host;
    PermissionsService dictationPermissions{PermissionProbes{}, clock};
    test::FakeDictationServices services;
    std::unique_ptr<DictationCoordinator> vm;
    std::unique_ptr<KeyEventSource> keySource;
    std::unique_ptr<PermissionsService> permissions;
    std::unique_ptr<ContinueDictationPrompt> continuePrompt;
    test::FakeDictationShell shell;
    std::unique_ptr<HotkeyPolicy> policy;
    std::unique_ptr<HotkeyManager> manager;
    test::XTestKeyboard keyboard;
    std::size_t written = 0;
};

} // namespace

TEST_F(ProjectFileEndToEnd, TypedSearchPicksFilesWhileTheEditorKeepsTheFocusAndThePathsArePasted)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    test::PasteTarget target(/*ownClipboard=*/true);
    ASSERT_TRUE(target.waitUntilActive());
    // Text already in the editor, which Ctrl+A will select for the paste to replace.
    type({XK_o, XK_l, XK_d});
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("old"); }));
    manager->start();
    ASSERT_TRUE(manager->isWatching());
    const quint64 editor = activeWindow();
    ASSERT_EQ(editor, target.windowId());

    vm->startProjectFileDictation();
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording() && panel.isShowing(); }))
        << vm->errorMessage().value_or("").toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(activeWindow(), editor) << "the panel took the focus";
    EXPECT_TRUE(target.hasFocus());
    speak(QStringLiteral("open the file"));

    // Latin letters go to the search, not to the editor.
    type({XK_r, XK_e, XK_a, XK_d});
    ASSERT_TRUE(waitUntil([&] { return panel.searchState().text() == QStringLiteral("read"); }))
        << panel.searchState().text().toStdString();
    keyboard.tap(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return vm->projectFileMarkers().size() == 1; }));
    EXPECT_EQ(vm->projectFileMarkers()[0].assemblyText(), QStringLiteral("README.md"));
    speak(QStringLiteral("and compare it with"));

    // Under a Russian layout the same keys type Cyrillic into the search.
    ASSERT_TRUE(setLayout(QStringLiteral("ru")));
    type({XK_g, XK_h, XK_b, XK_d}); // п р и в
    ASSERT_TRUE(waitUntil([&] { return panel.searchState().text() == QStringLiteral("прив"); }))
        << panel.searchState().text().toStdString();
    keyboard.tap(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return vm->projectFileMarkers().size() == 2; }));
    EXPECT_EQ(vm->projectFileMarkers()[1].assemblyText(), QStringLiteral("отчёты/привет.md"));
    ASSERT_TRUE(setLayout(QStringLiteral("us")));

    // A shortcut with Control is never taken: it selects the editor's text.
    keyboard.down(XK_Control_L);
    keyboard.tap(XK_a);
    keyboard.up(XK_Control_L);
    speak(QStringLiteral("please"));
    EXPECT_EQ(target.text(), QStringLiteral("old")) << "typed keys reached the editor";
    EXPECT_FALSE(panel.searchState().isVisible());

    keyboard.tap(XK_Alt_R); // the toggle hotkey ends the recording
    ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }, 30s))
        << vm->errorMessage().value_or("").toStdString();
    EXPECT_FALSE(panel.isShowing());
    ASSERT_TRUE(waitUntil([&] { return target.text().contains(QStringLiteral("please")); }));
    const QString field = target.text();
    const auto first = field.indexOf(QStringLiteral("README.md"));
    const auto second = field.indexOf(QStringLiteral("отчёты/привет.md"));
    EXPECT_GE(first, 0) << field.toStdString();
    EXPECT_GT(second, first) << field.toStdString();
    EXPECT_FALSE(field.contains(QStringLiteral("old"))) << "Ctrl+A did not reach the editor: " << field.toStdString();
    EXPECT_FALSE(field.contains(QStringLiteral("read"))) << field.toStdString();
    EXPECT_EQ(activeWindow(), editor);
}

TEST_F(ProjectFileEndToEnd, ThePanelComesBackWhereItWasAfterARestart)
{
    ASSERT_TRUE(source.isLoaded());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    vm->startProjectFileDictation();
    ASSERT_TRUE(waitUntil([&] { return panel.isShowing(); }));
    panel.window()->setGeometry(QRect(60, 80, 520, 340));
    ASSERT_TRUE(waitUntil([&] { return panel.rememberedFrame() == QRect(60, 80, 520, 340); }));
    vm->cancelRecording();
    ASSERT_TRUE(waitUntil([&] { return !panel.isShowing(); }));

    // A new run of the app: a new panel reads the stored frame.
    QuickInsertPanelPresenter restarted(projects, fileManager, nullptr);
    restarted.show(InterfaceLanguage::english, {});
    ASSERT_NE(restarted.window(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return restarted.window()->geometry() == QRect(60, 80, 520, 340); }))
        << restarted.window()->geometry().x() << "," << restarted.window()->geometry().y();
    restarted.close();
}

TEST_F(ProjectFileEndToEnd, WithTheSecondOfTwoLayoutsLockedTypedCyrillicGoesToTheSearchAndShortcutsToTheEditor)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    test::PasteTarget target(/*ownClipboard=*/true);
    ASSERT_TRUE(target.waitUntilActive());
    type({XK_o, XK_l, XK_d});
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("old"); }));
    // English and Russian, with Russian locked as a layout-switch key leaves it.
    ASSERT_TRUE(setLayout(QStringLiteral("us,ru")));
    keyboard.lockGroup(1);
    manager->start();
    ASSERT_TRUE(manager->isWatching());
    const quint64 editor = activeWindow();
    ASSERT_EQ(editor, target.windowId());

    vm->startProjectFileDictation();
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording() && panel.isShowing(); }))
        << vm->errorMessage().value_or("").toStdString();
    speak(QStringLiteral("open the file"));

    type({XK_b, XK_n, XK_j, XK_u}); // и т о г
    ASSERT_TRUE(waitUntil([&] { return panel.searchState().text() == QStringLiteral("итог"); }))
        << panel.searchState().text().toStdString();
    keyboard.tap(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return vm->projectFileMarkers().size() == 1; }));
    EXPECT_EQ(vm->projectFileMarkers()[0].assemblyText(), QStringLiteral("отчёты/итоги.md"));

    // Control+A, still under the Russian layout, selects the editor's text.
    keyboard.down(XK_Control_L);
    keyboard.tap(XK_a);
    keyboard.up(XK_Control_L);
    speak(QStringLiteral("and compare it with"));
    EXPECT_EQ(target.text(), QStringLiteral("old")) << "typed keys reached the editor";

    keyboard.tap(XK_Alt_R); // the toggle hotkey ends the recording
    ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }, 30s))
        << vm->errorMessage().value_or("").toStdString();
    ASSERT_TRUE(waitUntil([&] { return target.text().contains(QStringLiteral("отчёты/итоги.md")); }))
        << target.text().toStdString();
    const QString field = target.text();
    EXPECT_FALSE(field.contains(QStringLiteral("old"))) << "Ctrl+A did not reach the editor: " << field.toStdString();
    EXPECT_EQ(field.count(QStringLiteral("итог")), 1) << "the typed search reached the editor: " << field.toStdString();
    EXPECT_EQ(activeWindow(), editor);
}

// Right Alt alone is the toggle hotkey and Right Alt with Super the
// project-file hotkey: pressed during a recording, the combination opens the
// search and keeps recording whichever key goes down or up first.
TEST_F(ProjectFileEndToEnd, TheProjectCombinationDuringARecordingOpensTheSearchInEveryKeyOrder)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    test::PasteTarget target(/*ownClipboard=*/true);
    ASSERT_TRUE(target.waitUntilActive());
    manager->start();
    ASSERT_TRUE(manager->isWatching());

    struct Order {
        const char* name;
        KeySym firstDown, secondDown, firstUp, secondUp;
    };
    const Order orders[] = {
        {"Alt down first, Alt up first", XK_Alt_R, XK_Super_L, XK_Alt_R, XK_Super_L},
        {"Alt down first, Super up first", XK_Alt_R, XK_Super_L, XK_Super_L, XK_Alt_R},
        {"Super down first, Alt up first", XK_Super_L, XK_Alt_R, XK_Alt_R, XK_Super_L},
        {"Super down first, Super up first", XK_Super_L, XK_Alt_R, XK_Super_L, XK_Alt_R},
    };
    int delivered = 0;
    QObject::connect(vm.get(), &DictationCoordinator::resultDelivered, [&] { ++delivered; });
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        keyboard.tap(XK_Alt_R); // the toggle hotkey starts a recording
        ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }))
            << vm->errorMessage().value_or("").toStdString();
        // Something said: a stop now would go on to recognition.
        speak(QStringLiteral("open the file"));
        const QString before = target.text();
        const int deliveredBefore = delivered;

        keyboard.down(order.firstDown);
        keyboard.down(order.secondDown);
        keyboard.up(order.firstUp);
        keyboard.up(order.secondUp);
        ASSERT_TRUE(waitUntil([&] { return panel.isShowing(); }))
            << "no search opened; recording: " << vm->state().isRecording();
        // A letter typed next goes to the search while it shows, otherwise
        // to the editor: either way, every key before it has been decided.
        // (No answer of the recognition server has a "z".)
        keyboard.tap(XK_z);
        ASSERT_TRUE(waitUntil([&] {
            return panel.searchState().text() == QStringLiteral("z") || target.text().contains(QLatin1Char('z'));
        })) << target.text().toStdString();
        EXPECT_TRUE(vm->state().isRecording());
        EXPECT_TRUE(vm->isTemporaryProjectFileMode());
        EXPECT_EQ(panel.searchState().text(), QStringLiteral("z"));
        EXPECT_EQ(target.text(), before) << "the search reached the editor";

        keyboard.tap(XK_Alt_R); // the toggle hotkey ends it, and the words are pasted
        ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }, 30s))
            << vm->errorMessage().value_or("").toStdString();
        ASSERT_TRUE(waitUntil([&] { return target.text().size() > before.size(); }, 30s));
        EXPECT_FALSE(target.text().contains(QLatin1Char('z')));
        EXPECT_FALSE(panel.isShowing());
        // The paste is over before the next press.
        ASSERT_TRUE(waitUntil([&] { return delivered == deliveredBefore + 1; }, 30s));
    }
}
