// SPDX-License-Identifier: MIT
// A dictation driven by the global hotkeys on real parts: an X server with a
// window manager and a focused text field in another application, keys
// pressed through XTest as a keyboard would, speech played into a capture
// source, a local server answering each slice of the recording, and the
// result pasted where the cursor was.
#include "dictation/DictationCoordinator.h"

#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/OpenAIWhisperService.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/AppDictationServices.h"
#include "dictation/AudioRecorderSession.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyPolicy.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "platform/KeyEventSource.h"
#include "platform/PlatformFactory.h"
#include "platform/SystemClipboard.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11InputCapabilities.h"
#include "platform/x11/X11PasteInjector.h"
#include "support/ClipboardOwners.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeDictationShell.h"
#include "support/FakeSecretStore.h"
#include "support/HungClipboardOwner.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Xlib last: its macros clash with Qt and GoogleTest names.
#include "support/XTestKeyboard.h"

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

// The app's clipboard, except that while the test keeps it closed the
// copies of the user's content it reads are handed over only when the test
// opens it: an owner exactly as slow as the test needs.
class GatedClipboard final : public Clipboard {
public:
    explicit GatedClipboard(Clipboard& real) : m_real(real) {}
    bool writeContent(std::unique_ptr<QMimeData> data) override { return m_real.setMimeData(std::move(data)); }
    const QMimeData* mimeData() const override { return m_real.mimeData(); }
    QPointer<const QMimeData> writtenContent() const override { return m_real.writtenContent(); }
    std::optional<int> fetchesOfWrittenContent(std::optional<quint64> byClientOf) const override
    {
        return m_real.fetchesOfWrittenContent(byClientOf);
    }
    void watchOwnerChanges(QObject* context, std::function<void()> changed) override
    {
        m_real.watchOwnerChanges(context, std::move(changed));
    }
    std::shared_ptr<ClipboardRead> readContent(QObject* context, std::function<void(ClipboardCopy)> done) override
    {
        if (!m_closed)
            return m_real.readContent(context, std::move(done));
        ++m_held;
        return m_real.readContent(context, [this, done = std::move(done)](ClipboardCopy copy) {
            if (m_closed)
                m_waiting.append([done, copy] { done(copy); });
            else
                done(std::move(copy));
        });
    }

    void close() { m_closed = true; }
    void open()
    {
        m_closed = false;
        for (const auto& hand : std::exchange(m_waiting, {}))
            hand();
    }
    // How many reads were started while closed.
    int heldReads() const { return m_held; }

private:
    Clipboard& m_real;
    bool m_closed = false;
    int m_held = 0;
    QList<std::function<void()>> m_waiting;
};

// The app's view of the windows, with a moment the test can act in: the
// first time the given window is seen active after the test asked, the
// user clicks elsewhere right after the answer.
class WatchedWindows final : public ActiveWindowTracker {
public:
    std::optional<ApplicationWindow> frontmostApplication() override { return m_real.frontmostApplication(); }
    bool isRunning(const ApplicationWindow& window) override { return m_real.isRunning(window); }
    bool activate(const ApplicationWindow& window) override
    {
        m_namedActive.reset();
        return m_real.activate(window);
    }
    bool isActive(const ApplicationWindow& window) override
    {
        if (m_namedActive == window.windowId)
            return true;
        const bool active = m_real.isActive(window);
        if (active && m_onSeenActive && window.windowId == m_watched) {
            const auto act = std::exchange(m_onSeenActive, nullptr);
            act();
        }
        if (active && m_focusMoves > 0 && window.windowId == m_focusWatched) {
            --m_focusMoves;
            // Straight to the window, as a window of our own that opens
            // takes it, not through the window manager.
            test::runProgram(QStringLiteral("xdotool"),
                             {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_focusTo)});
            m_namedActive = window.windowId;
        }
        return active;
    }
    void whenSeenActive(quint64 windowId, std::function<void()> act)
    {
        m_watched = windowId;
        m_onSeenActive = std::move(act);
    }
    // The next `times` times `windowId` is seen active, the keyboard focus
    // moves to `elsewhere` right after the answer, and `windowId` is still
    // named the active window until it is asked for again: the window
    // manager names the new one only some tens of milliseconds after the
    // focus moved.
    void moveFocusWhenSeenActive(quint64 windowId, quint64 elsewhere, int times)
    {
        m_focusWatched = windowId;
        m_focusTo = elsewhere;
        m_focusMoves = times;
    }

private:
    X11ActiveWindowTracker m_real;
    quint64 m_watched = 0;
    std::function<void()> m_onSeenActive;
    quint64 m_focusWatched = 0;
    quint64 m_focusTo = 0;
    int m_focusMoves = 0;
    std::optional<quint64> m_namedActive;
};

// Makes `windowId` the active window, as a click into it would.
void clickInto(quint64 windowId)
{
    test::runProgram(QStringLiteral("xdotool"),
                     {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(windowId)});
}

class HotkeyEndToEnd : public ::testing::Test {
protected:
    HotkeyEndToEnd()
    {
        QFile::remove(AppPaths::settingsFilePath());
        QFile::remove(TranscriptionHistoryStore::filePath(QStringLiteral("hotkeyEndToEndHistory")));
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
        settings->setClipboardInsertionEnabled(true);

        // Each slice gets its own answer, in the order they are sent.
        server.server().Post("/v1/audio/transcriptions", [this](const httplib::Request&, httplib::Response& response) {
            // A recognition that takes as long as the test says.
            while (holdAnswer.load())
                std::this_thread::sleep_for(10ms);
            const int number = ++requests;
            response.set_content(number == 1 ? "First part of the prompt." : "Second part after the snippet.",
                                 "text/plain");
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());

        cloud = std::make_unique<OpenAIWhisperService>(openAIKey.keyProvider());
        recorder = std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend());
        session = std::make_unique<AudioRecorderSession>(*recorder);
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("hotkeyEndToEndHistory"));
        services.onHasOpenAIKey = [this] { return openAIKey.hasUsableKey(); };
        services.onRecognize = [this](TranscriptionEngine, const QString& path, const std::optional<QString>& code,
                                      const std::optional<QString>& prompt, TextCompletion done) {
            return AppDictationServices::recognizeWith(cloud.get(), path, code, prompt, &context, std::move(done));
        };
        services.onApplyDictionaryAliases = AppDictationServices::dictionaryAliases;
        services.onIsLocalModelInstalled = [](bool) { return false; };
        DictationCoordinatorParts parts{*settings, *session, services, *history, clipboard,
                                        injector,  windows,  clock,    host,     dictationPermissions};
        vm = std::make_unique<DictationCoordinator>(parts);

        // The monitor wired to the coordinator through the app's hotkey policy.
        keySource = PlatformFactory::createKeyEventSource();
        permissions = std::make_unique<PermissionsService>(
            PermissionProbes{[] { return probeX11InputCapabilities(); },
                             [](const QString&) { return MicrophoneAuthorization::authorized; },
                             {}},
            clock);
        continuePrompt = std::make_unique<ContinueDictationPrompt>(clock);
        policy = std::make_unique<HotkeyPolicy>(*vm, *continuePrompt, *recorder, *settings, shell);
        manager = std::make_unique<HotkeyManager>(*settings, *permissions, *keySource, windows, *policy);
        QObject::connect(vm.get(), &DictationCoordinator::stateChanged, manager.get(),
                         [this] { manager->refreshSwallowableKeys(); });
    }

    ~HotkeyEndToEnd() override
    {
        manager->stop();
        server.stop();
    }

    void storeKey(const QString& key)
    {
        bool done = false;
        openAIKey.setKey(key, [&](auto) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Plays speech into the microphone and moves the dictation's clock to
    // the end of it.
    void speak(const QString& words)
    {
        auto samples = test::silence(0.3);
        const auto speech = test::speechSamples(QStringLiteral("en"), words);
        ASSERT_GT(speech.size(), 8000u) << "espeak-ng made no speech";
        samples.insert(samples.end(), speech.begin(), speech.end());
        const auto tail = test::silence(0.3);
        samples.insert(samples.end(), tail.begin(), tail.end());
        const double heardBefore = recorder->speechDuration();
        ASSERT_TRUE(source.write(samples)) << "the sound server took no audio";
        written += samples.size();
        ASSERT_TRUE(waitUntil([&] { return recorder->speechDuration() >= heardBefore + 0.3; }));
        clock.setPosition(written);
    }

    void pressRightAlt() { keyboard.tap(XK_Alt_R); }

    // Right Alt, a sentence, right Alt, as the user dictates into the
    // focused window; `beforeStop` runs just before the second press.
    // Returns when the recording has stopped.
    void dictateAndStop(const std::function<void()>& beforeStop = {})
    {
        pressRightAlt();
        ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }))
            << vm->errorMessage().value_or("").toStdString();
        ASSERT_NO_FATAL_FAILURE(speak(QStringLiteral("first part of the prompt")));
        if (beforeStop)
            beforeStop();
        pressRightAlt();
        ASSERT_TRUE(waitUntil([&] { return !vm->state().isRecording(); }));
    }
    void pressClipboardHotkey()
    {
        keyboard.down(XK_Super_L);
        keyboard.tap(XK_v);
        keyboard.up(XK_Super_L);
    }

    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    test::PipeSource source{QStringLiteral("qrv_hotkey_mic")};
    test::LocalHttpServer server;
    std::atomic<int> requests{0};
    std::atomic<bool> holdAnswer{false};
    QObject context;
    std::unique_ptr<OpenAIWhisperService> cloud;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<AudioRecorderSession> session;
    std::unique_ptr<TranscriptionHistoryStore> history;
    SystemClipboard systemClipboard;
    GatedClipboard clipboard{systemClipboard};
    X11PasteInjector injector;
    WatchedWindows windows;
    AudioPositionClock clock;
    test::FakeDictationHost host;
    // The coordinator's own: the monitor's permission states below change
    // only when the test's probes say so.
    PermissionsService dictationPermissions{PermissionProbes{}, clock};
    // Declared before the coordinator, which holds on to it.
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

TEST_F(HotkeyEndToEnd, RightAltDictatesAndTheClipboardHotkeyPutsTheSnippetBetweenTheSlices)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    test::PasteTarget target(/*ownClipboard=*/true);
    ASSERT_TRUE(target.waitUntilActive());
    manager->start();
    ASSERT_TRUE(manager->isWatching());

    pressRightAlt();
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); })) << vm->errorMessage().value_or("").toStdString();
    ASSERT_NO_FATAL_FAILURE(speak(QStringLiteral("first part of the prompt")));
    pressClipboardHotkey();
    ASSERT_TRUE(waitUntil([&] { return vm->projectFileMarkers().size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(speak(QStringLiteral("second part after the snippet")));
    pressRightAlt();

    ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }, 30s))
        << vm->errorMessage().value_or("").toStdString();
    EXPECT_EQ(requests.load(), 2); // one request per slice
    ASSERT_EQ(history->items().size(), 1);
    const QString result = history->items().first().text;
    const auto first = result.indexOf(QStringLiteral("First part of the prompt."));
    const auto snippet = result.indexOf(QStringLiteral("text the user copied"));
    const auto second = result.indexOf(QStringLiteral("Second part after the snippet."));
    EXPECT_GE(first, 0) << result.toStdString();
    EXPECT_GT(snippet, first) << result.toStdString();
    EXPECT_GT(second, snippet) << result.toStdString();
    // The pasted text is in the field, in the same order; the swallowed
    // clipboard hotkey never reached it.
    ASSERT_TRUE(waitUntil([&] { return target.text().contains(QStringLiteral("Second part")); }));
    const QString field = target.text();
    EXPECT_GE(field.indexOf(QStringLiteral("First part of the prompt.")), 0) << field.toStdString();
    EXPECT_GT(field.indexOf(QStringLiteral("text the user copied")),
              field.indexOf(QStringLiteral("First part of the prompt.")))
        << field.toStdString();
    EXPECT_GT(field.indexOf(QStringLiteral("Second part after the snippet.")),
              field.indexOf(QStringLiteral("text the user copied")))
        << field.toStdString();
}

TEST_F(HotkeyEndToEnd, ARuleBlockingTheFocusedApplicationMakesTheSamePressesDoNothing)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    test::PasteTarget target(/*ownClipboard=*/true);
    ASSERT_TRUE(target.waitUntilActive());
    const auto frontmost = windows.frontmostApplication();
    ASSERT_TRUE(frontmost.has_value());
    ASSERT_FALSE(frontmost->appId.isEmpty());
    settings->setHotkeyAppRules(
        {HotkeyAppRule{frontmost->appId, QStringLiteral("Paste target"), true, /*isBlocked=*/true, true}});
    // The clipboard hotkey's record tells when the monitor has decided on
    // the presses before it.
    settings->setDeveloperModeEnabled(true);
    DeveloperLogStore::shared().setEntries({});
    manager->start();
    ASSERT_TRUE(manager->isWatching());

    pressRightAlt();
    pressClipboardHotkey();
    pressRightAlt();
    pressClipboardHotkey();
    const auto decided = [] {
        int count = 0;
        for (const auto& entry : DeveloperLogStore::shared().entries())
            count += entry.message.contains(QStringLiteral("Reason: frontmost app is not allowed")) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return decided() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_TRUE(history->items().isEmpty());
    EXPECT_EQ(requests.load(), 0);
}

TEST_F(HotkeyEndToEnd, AHungClipboardOwnerHoldsUpNeitherThePasteNorThePressForTheNextSentence)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    // An editor that hung while holding the clipboard.
    test::HungClipboardOwner owner;
    ASSERT_TRUE(owner.ownsTheClipboard());
    manager->start();
    ASSERT_TRUE(manager->isWatching());

    pressRightAlt();
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); })) << vm->errorMessage().value_or("").toStdString();
    ASSERT_NO_FATAL_FAILURE(speak(QStringLiteral("first part of the prompt")));
    test::LoopStallMeter stalls;
    QElapsedTimer sinceStop;
    pressRightAlt();
    sinceStop.start();
    ASSERT_TRUE(waitUntil([&] { return target.text().contains(QStringLiteral("First part of the prompt.")); }))
        << target.text().toStdString() << "; " << vm->errorMessage().value_or("").toStdString();
    const qint64 stopToPaste = sinceStop.elapsed();
    // The owner is asked once for its formats and given a few seconds (an
    // owner busy serving a clipboard manager first needs them): a wait per
    // format, or the paste's whole limit, would be far past this.
    EXPECT_LT(stopToPaste, 6000);

    // The user starts the next sentence as soon as the text appears: the
    // press is not lost to the paste that is still being finished.
    pressRightAlt();
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }));
    std::cout << "[ figures  ] pasted " << stopToPaste << " ms after the stop; longest stall of the main loop "
              << stalls.longestMs() << " ms" << std::endl;
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(history->items().size(), 1);
    vm->cancelRecording();
}

// The clipboard hotkey behind an editor that hung holding the clipboard, and
// behind a browser whose HTML becomes markdown: the app's loop goes on
// turning while the clipboard is read, and the snippet sits where the user
// pressed, not where the read ended.
TEST_F(HotkeyEndToEnd, BehindAHungClipboardOwnerTheClipboardHotkeyHoldsUpNothingAndItsMarkerSitsAtThePress)
{
    ASSERT_TRUE(source.isLoaded());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    struct Case {
        const char* name;
        QString program;
        QStringList args;
        MarkdownFormattingMode mode;
        QString snippet; // what the marker's text holds
    };
    const Case cases[] = {
        {"an editor that hung, giving only its text",
         QStringLiteral("qrv-hung-clipboard-owner"),
         {QStringLiteral("snippet of a hung editor")},
         MarkdownFormattingMode::plain,
         QStringLiteral("snippet of a hung editor")},
        {"a browser's HTML, as markdown",
         QStringLiteral("qrv-clipboard-owner"),
         {QStringLiteral("html"), QStringLiteral("Run make release now"),
          QStringLiteral("<p>Run <code>make release</code> now</p>")},
         MarkdownFormattingMode::markdown,
         QStringLiteral("`make release`")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setMarkdownFormattingMode(c.mode);
        test::ClipboardOwnerProcess owner(c.program, c.args);
        ASSERT_TRUE(owner.ownsTheClipboard());
        vm->startRecordingFromHotkey(std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }))
            << vm->errorMessage().value_or("").toStdString();
        const QDateTime startedAt = clock.now();
        ASSERT_NO_FATAL_FAILURE(speak(QStringLiteral("first part of the prompt")));

        // The copy is handed over only when the test says, as late as an
        // owner can be.
        clipboard.close();
        const QDateTime pressedAt = clock.now();
        QElapsedTimer sincePress;
        sincePress.start();
        vm->insertClipboardDuringRecording(); // as the clipboard hotkey does
        // An event queued right after the press: the main window's next input.
        std::optional<qint64> probedAfterMs;
        bool readPendingAtProbe = false;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                probedAfterMs = sincePress.elapsed();
                const QString status = vm->statusMessage().value_or(QString());
                readPendingAtProbe = vm->projectFileMarkers().isEmpty()
                                     && status
                                            != localizedString(QStringLiteral("clipboard_insertion_added"),
                                                               InterfaceLanguage::english)
                                     && status
                                            != localizedString(QStringLiteral("clipboard_insertion_empty"),
                                                               InterfaceLanguage::english);
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return probedAfterMs.has_value(); }));
        std::cout << "[ figures  ] " << c.name << ": the loop turned " << *probedAfterMs
                  << " ms after the clipboard hotkey" << std::endl;
        EXPECT_TRUE(readPendingAtProbe) << "the clipboard was read before the loop could turn";

        // The recording goes on while the owner takes its time.
        ASSERT_NO_FATAL_FAILURE(speak(QStringLiteral("second part after the snippet")));
        ASSERT_LT(pressedAt, clock.now());
        clipboard.open();
        ASSERT_TRUE(waitUntil([&] { return vm->projectFileMarkers().size() == 1; }))
            << vm->statusMessage().value_or(QString()).toStdString();
        const ProjectFileMarker marker = vm->projectFileMarkers().first();
        EXPECT_TRUE(marker.insertionText.value_or(QString()).contains(c.snippet))
            << marker.insertionText.value_or(QString()).toStdString();
        EXPECT_DOUBLE_EQ(marker.timeOffset, double(startedAt.msecsTo(pressedAt)) / 1000.0);
        vm->cancelRecording();
        ASSERT_TRUE(waitUntil([&] { return !vm->state().isRecording(); }));
    }
}

TEST_F(HotkeyEndToEnd, WhatTheUserHadOnTheClipboardComesBackWholeAfterTheDictation)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    manager->start();
    ASSERT_TRUE(manager->isWatching());
    const QString html = QStringLiteral("<p>Quarterly <b>figures</b></p>");
    const QByteArray uris = "file:///tmp/report.pdf\r\nfile:///tmp/figures.ods\r\n";
    const QByteArray gnomeFiles = "copy\nfile:///tmp/report.pdf\nfile:///tmp/figures.ods";
    const QByteArray slowText = test::slowOwnerText(256 * 1024);

    struct Case {
        const char* name;
        QString program;
        QStringList args;
        // Each target and the data another application must get for it.
        QList<std::pair<QString, QByteArray>> expected;
    };
    const Case cases[] = {
        {"a text and its HTML copied in a browser",
         QStringLiteral("qrv-clipboard-owner"),
         {QStringLiteral("html"), QStringLiteral("Quarterly figures"), html},
         {{QStringLiteral("UTF8_STRING"), "Quarterly figures"}, {QStringLiteral("text/html"), html.toUtf8()}}},
        {"files copied in a file manager",
         QStringLiteral("qrv-clipboard-owner"),
         {QStringLiteral("files"), QStringLiteral("file:///tmp/report.pdf"), QStringLiteral("file:///tmp/figures.ods")},
         {{QStringLiteral("text/uri-list"), uris}, {QStringLiteral("x-special/gnome-copied-files"), gnomeFiles}}},
        {"256 KB of text sent in pieces over 3.2 s",
         QStringLiteral("qrv-slow-clipboard-owner"),
         test::slowOwnerArgs(256 * 1024, 4096, 50),
         {{QStringLiteral("UTF8_STRING"), slowText}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PasteTarget target;
        ASSERT_TRUE(target.waitUntilActive());
        test::ClipboardOwnerProcess owner(c.program, c.args);
        ASSERT_TRUE(owner.ownsTheClipboard());
        const int requestsBefore = requests.load();

        // The server's answers: the first one, then the second for every
        // later request.
        const QString dictated = requestsBefore == 0 ? QStringLiteral("First part of the prompt.")
                                                     : QStringLiteral("Second part after the snippet.");

        ASSERT_NO_FATAL_FAILURE(dictateAndStop());
        ASSERT_TRUE(waitUntil([&] { return target.text() == dictated; }))
            << target.text().toStdString() << "; " << vm->statusMessage().value_or("").toStdString();
        ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }));
        EXPECT_EQ(vm->statusMessage(), QStringLiteral("Inserted"));
        for (const auto& [format, data] : c.expected)
            EXPECT_EQ(test::clipboardAsAnotherAppSees(format), data) << format.toStdString();
        EXPECT_EQ(requests.load(), requestsBefore + 1);
    }
}

TEST_F(HotkeyEndToEnd, AScreenshotOnTheClipboardComesBackPixelForPixel)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    manager->start();
    ASSERT_TRUE(manager->isWatching());
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    // A 4K photo-like screenshot, encoded by its owner only when asked.
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-clipboard-owner"), test::imageOwnerArgs(3840, 2160, 7));
    ASSERT_TRUE(owner.ownsTheClipboard());

    // Measured from the stop: making the test's speech holds up the loop.
    std::optional<test::LoopStallMeter> stalls;
    QElapsedTimer sinceStop;
    ASSERT_NO_FATAL_FAILURE(dictateAndStop([&] {
        stalls.emplace();
        sinceStop.start();
    }));
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("First part of the prompt."); }))
        << target.text().toStdString() << "; " << vm->statusMessage().value_or("").toStdString();
    const qint64 stopToPaste = sinceStop.elapsed();
    ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }));
    const qint64 longestStall = stalls->longestMs();
    stalls.reset();
    EXPECT_EQ(vm->statusMessage(), QStringLiteral("Inserted"));

    const QByteArray png = test::clipboardAsAnotherAppSees(QStringLiteral("image/png"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG")) << png.size() << " bytes of image/png";
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), test::photoLikeImage(3840, 2160, 7));
    std::cout << "[ figures  ] 4K screenshot owner: pasted " << stopToPaste << " ms after the stop; PNG of "
              << png.size() << " bytes back; longest stall of the main loop " << longestStall << " ms" << std::endl;
    // The copy is read beside the app, never on its main loop: a read on the
    // loop would hold it for the whole transfer of this picture, seconds. The
    // bound leaves room for a loaded machine, on which being scheduled out
    // alone held the loop up to 250 ms.
    EXPECT_LT(longestStall, 500);
}

TEST_F(HotkeyEndToEnd, AFocusMovedElsewhereWhileTheSpeechIsRecognisedGetsNoKeystroke)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    manager->start();
    ASSERT_TRUE(manager->isWatching());
    test::PasteTarget other;
    ASSERT_TRUE(other.waitUntilActive());
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    // A hung owner: the copy of the clipboard takes its full second.
    test::HungClipboardOwner owner;
    ASSERT_TRUE(owner.ownsTheClipboard());

    holdAnswer = true;
    ASSERT_NO_FATAL_FAILURE(dictateAndStop());
    // While the speech is recognised, the user clicks into another window.
    clickInto(other.windowId());
    ASSERT_TRUE(waitUntil([&] { return other.hasFocus(); }));
    // Once the dictation's window is seen back, and before the shortcut is
    // sent, the user clicks into the other window again.
    bool clickedAgain = false;
    windows.whenSeenActive(target.windowId(), [&] {
        clickInto(other.windowId());
        clickedAgain = true;
    });
    holdAnswer = false;
    ASSERT_TRUE(waitUntil([&] { return vm->state().isResult() || vm->state().isIdle(); }));
    ASSERT_TRUE(clickedAgain) << "the dictation's window was not brought back";
    EXPECT_EQ(other.text(), QString()) << "the dictation was typed into the window the user clicked";
    // The target is brought back once more, and gets it.
    EXPECT_EQ(target.text(), QStringLiteral("First part of the prompt."));
    // (With what the hung owner held named as not restored.)
    EXPECT_TRUE(vm->statusMessage().value_or(QString()).startsWith(QStringLiteral("Inserted")))
        << vm->statusMessage().value_or(QString()).toStdString();
}

TEST_F(HotkeyEndToEnd, TheShortcutGoesOnlyToTheTargetWhileTheFocusIsReallyInItNotWhereTheActiveWindowLags)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    manager->start();
    ASSERT_TRUE(manager->isWatching());
    struct Row {
        const char* name;
        int focusMoves;
        bool pasted; // otherwise copied instead, with its notice
    };
    const Row rows[] = {
        {"the focus moves away once: the target, brought back again, gets the text", 1, true},
        {"the focus moves away each time the target is back: the text is copied instead", 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.toasts.clear();
        test::PasteTarget other;
        ASSERT_TRUE(other.waitUntilActive());
        test::PasteTarget target;
        ASSERT_TRUE(target.waitUntilActive());
        test::ClipboardOwnerProcess owner(QStringLiteral("qrv-clipboard-owner"),
                                          {QStringLiteral("html"), QStringLiteral("the user's text"),
                                           QStringLiteral("<b>the user's text</b>")});
        ASSERT_TRUE(owner.ownsTheClipboard());
        const QString dictated = requests.load() == 0 ? QStringLiteral("First part of the prompt.")
                                                      : QStringLiteral("Second part after the snippet.");

        // Right after the target is seen back, another window takes the
        // keyboard focus (the main window opening on a second launch does),
        // while the window manager still names the target active.
        windows.moveFocusWhenSeenActive(target.windowId(), other.windowId(), row.focusMoves);
        ASSERT_NO_FATAL_FAILURE(dictateAndStop());
        ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }))
            << vm->statusMessage().value_or(QString()).toStdString();

        EXPECT_EQ(other.text(), QString()) << "the shortcut went to the window that took the focus";
        if (row.pasted) {
            EXPECT_EQ(target.text(), dictated);
            EXPECT_EQ(vm->statusMessage(), QStringLiteral("Inserted"));
            EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")), QByteArray("the user's text"));
            EXPECT_TRUE(vm->lastInjection().has_value());
        } else {
            const QString notice = localizedString(QStringLiteral("target_not_active_copied"),
                                                   InterfaceLanguage::english);
            EXPECT_EQ(target.text(), QString());
            EXPECT_EQ(vm->statusMessage(), notice);
            EXPECT_EQ(host.toasts, QStringList{notice}) << "told wherever the user is";
            EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")), dictated.toUtf8());
            EXPECT_FALSE(vm->lastInjection().has_value() && vm->lastInjection()->currentText == dictated);
        }
    }
}

TEST_F(HotkeyEndToEnd, AClipboardOnlyTakeWhoseTargetQuitOrStayedBehindIsCopiedWithANoticeAndTypedNowhere)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    manager->start();
    ASSERT_TRUE(manager->isWatching());
    struct Row {
        const char* name;
        bool quits; // otherwise its window is hidden and cannot come to the front
        const char* notice;
    };
    const Row rows[] = {
        {"the target quits while the user's clipboard is copied", true, "target_gone_copied"},
        {"the target's window is hidden and never comes to the front", false, "target_not_active_copied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.toasts.clear();
        test::PasteTarget other;
        ASSERT_TRUE(other.waitUntilActive());
        test::PasteTarget target;
        ASSERT_TRUE(target.waitUntilActive());
        const std::optional<ApplicationWindow> targetWindow = windows.frontmostApplication();
        ASSERT_TRUE(targetWindow.has_value());
        ASSERT_EQ(targetWindow->windowId, target.windowId());

        // A snippet copied, put in by the clipboard hotkey with no word
        // spoken, and then something else copied.
        test::ClipboardOwnerProcess snippet(QStringLiteral("qrv-clipboard-owner"),
                                            {QStringLiteral("html"), QStringLiteral("the snippet"),
                                             QStringLiteral("<b>the snippet</b>")});
        ASSERT_TRUE(snippet.ownsTheClipboard());
        pressRightAlt();
        ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }))
            << vm->errorMessage().value_or("").toStdString();
        ASSERT_TRUE(source.write(test::silence(0.5)));
        pressClipboardHotkey();
        ASSERT_TRUE(waitUntil([&] { return vm->projectFileMarkers().size() == 1; }));
        test::ClipboardOwnerProcess later(QStringLiteral("qrv-clipboard-owner"),
                                          {QStringLiteral("html"), QStringLiteral("copied later"),
                                           QStringLiteral("<i>copied later</i>")});
        ASSERT_TRUE(later.ownsTheClipboard());

        // The copy of the user's clipboard is held while the target goes.
        clipboard.close();
        const int heldBefore = clipboard.heldReads();
        pressRightAlt();
        ASSERT_TRUE(waitUntil([&] { return !vm->state().isRecording(); }));
        ASSERT_TRUE(waitUntil([&] { return clipboard.heldReads() > heldBefore; }));
        ASSERT_TRUE(vm->state().isTranscribing()) << "the clipboard-only take is being pasted";
        if (row.quits) {
            target.kill();
            ASSERT_TRUE(waitUntil([&] { return !windows.isRunning(*targetWindow); }));
        } else {
            test::runProgram(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), QStringLiteral("--sync"),
                                                         QString::number(target.windowId())});
        }
        clickInto(other.windowId());
        ASSERT_TRUE(waitUntil([&] { return other.hasFocus(); }));
        clipboard.open();

        ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }));
        const QString notice = localizedString(QString::fromLatin1(row.notice), InterfaceLanguage::english);
        EXPECT_EQ(vm->statusMessage(), notice);
        EXPECT_EQ(host.toasts, QStringList{notice}) << "told wherever the user is";
        EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")).trimmed(), QByteArray("the snippet"));
        EXPECT_EQ(other.text(), QString()) << "the snippet was typed into the window that had the focus";
        EXPECT_FALSE(vm->lastInjection().has_value());
    }
}

TEST_F(HotkeyEndToEnd, TheDictationHotkeyPressedAgainDuringThePasteTakesBackTheNextDictationAndAThirdKeepsIt)
{
    ASSERT_TRUE(source.isLoaded());
    ASSERT_TRUE(keyboard.isOpen());
    storeKey(QStringLiteral("sk-e2e-0123456789abcdef"));
    manager->start();
    ASSERT_TRUE(manager->isWatching());
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    struct Row {
        const char* name;
        int presses;
        bool recordsAfterThePaste;
    };
    const Row rows[] = {
        {"pressed twice during the paste", 2, false},
        {"pressed three times during the paste", 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString before = target.text();
        // The paste waits for the copy of the user's clipboard, which the
        // test holds until the presses are made.
        clipboard.close();
        ASSERT_NO_FATAL_FAILURE(dictateAndStop());
        ASSERT_TRUE(waitUntil([&] { return !vm->isTranscriptionRunning(); }));
        ASSERT_TRUE(vm->state().isTranscribing()) << "the text is being pasted";
        for (int press = 1; press <= row.presses; ++press) {
            pressRightAlt();
            const bool kept = press % 2 == 1;
            ASSERT_TRUE(waitUntil([&] { return vm->hasKeptPress() == kept; }))
                << "press " << press << " should have " << (kept ? "kept" : "taken back") << " a start";
        }
        clipboard.open();
        ASSERT_TRUE(waitUntil([&] { return target.text().size() > before.size(); }));
        EXPECT_TRUE(target.text().endsWith(QStringLiteral("part of the prompt."))
                    || target.text().endsWith(QStringLiteral("after the snippet.")))
            << target.text().toStdString();
        if (row.recordsAfterThePaste) {
            ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); })) << "the kept press started";
            vm->cancelRecording();
        } else {
            ASSERT_TRUE(waitUntil([&] { return vm->state().isResult(); }));
            // The kept press would be handed back on the turn after the paste.
            bool settled = false;
            QTimer::singleShot(0, [&] { settled = true; });
            ASSERT_TRUE(waitUntil([&] { return settled; }));
            EXPECT_FALSE(vm->isStartingRecording());
            EXPECT_TRUE(vm->state().isResult());
        }
    }
}
