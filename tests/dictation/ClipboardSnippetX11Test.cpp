// SPDX-License-Identifier: MIT
// The clipboard hotkey pressed just before the stop, on a real X server,
// through the coordinator with its real clipboard: the snippet is read from
// another application that answers late (or never), and the stop waits for
// it within its bound, asking the owner only for the text and its HTML.
#include "dictation/DictationCoordinator.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/RecordingInsertions.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "platform/PlatformFactory.h"
#include "platform/SystemClipboard.h"
#include "platform/x11/X11PasteInjector.h"
#include "support/ClipboardOwners.h"
#include "support/DictationFakes.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeSecretStore.h"
#include "support/HungClipboardOwner.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"
#include "threads/BackgroundWork.h"

#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

class SnippetOnX11 : public ::testing::Test {
protected:
    SnippetOnX11()
    {
        QFile::remove(AppPaths::settingsFilePath());
        QFile::remove(TranscriptionHistoryStore::filePath(QStringLiteral("snippetHistory")));
        settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        openAIKey.migrateLegacyKey();
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        // The result stays where the test reads it: the owner is asked only
        // by the snippet, not by a copy of the clipboard around a paste.
        settings->setAutoPasteEnabled(false);
        settings->setAutoCopyResult(false);
        settings->setTranslateToEnglish(false);
        bool stored = false;
        openAIKey.setKey(QStringLiteral("sk-test-key-1234567890"), [&](auto) { stored = true; });
        waitUntil([&] { return stored; });
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("snippetHistory"));
        services.onHasOpenAIKey = [this] { return openAIKey.hasUsableKey(); };
        services.onIsLocalModelInstalled = [](bool) { return false; };
        recorder.speech = 0.0; // a take of the snippet alone
        DictationCoordinatorParts parts{*settings, recorder, services, *history, clipboard,
                                        injector,  windows,  clock,    host,     permissions};
        vm = std::make_unique<DictationCoordinator>(parts);
    }

    // A hotkey dictation that runs for two seconds, gets the clipboard
    // hotkey and is stopped 0.15 s later.
    void pressTheSnippetJustBeforeTheStop()
    {
        vm->startRecordingFromHotkey(ApplicationWindow{42, 4242, QStringLiteral("org.example.Editor"), {}});
        ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }));
        clock.advance(2s);
        vm->insertClipboardDuringRecording();
        clock.advance(150ms);
        vm->stopRecording();
    }

    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
    }

    QTemporaryDir recordings;
    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TranscriptionHistoryStore> history;
    test::ScriptedRecorder recorder{recordings.path()};
    SystemClipboard clipboard;
    test::CountingPasteInjector injector;
    test::ListedWindows windows;
    test::ManualClock clock;
    test::FakeDictationHost host;
    PermissionsService permissions{PermissionProbes{}, clock};
    test::FakeDictationServices services;
    std::unique_ptr<DictationCoordinator> vm;
};

} // namespace

// An editor that answers each request 400 ms late: the snippet takes it
// three answers (its formats, the text, the HTML), well after the stop.
TEST_F(SnippetOnX11, ASnippetPressedJustBeforeTheStopBehindALateOwnerIsInTheText)
{
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-late-clipboard-owner"),
                                      {QStringLiteral("snippet from a late editor"), QStringLiteral("400")});
    ASSERT_TRUE(owner.ownsTheClipboard());
    ASSERT_NO_FATAL_FAILURE(pressTheSnippetJustBeforeTheStop());
    EXPECT_TRUE(vm->state().isTranscribing()) << "the stop waits for the snippet";

    // The test's clock stands still: only the snippet can end the wait.
    ASSERT_TRUE(waitUntil([&] { return !vm->state().isTranscribing(); }));
    ASSERT_TRUE(vm->state().isResult()) << vm->statusMessage().value_or(QString()).toStdString();
    EXPECT_EQ(vm->state().original(), QStringLiteral("snippet from a late editor"));
    ASSERT_EQ(history->items().size(), 1);
    EXPECT_EQ(history->items().first().text, QStringLiteral("snippet from a late editor"));
    EXPECT_FALSE(host.toasts.contains(text("clipboard_insertion_not_answered")));

    // Only the text and its HTML were asked for, never the RTF or the picture.
    QSet<QByteArray> asked;
    for (const QByteArray& line : owner.said())
        if (line.startsWith("asked "))
            asked.insert(line.mid(6));
    EXPECT_EQ(asked, (QSet<QByteArray>{"TARGETS", "UTF8_STRING", "text/html"}));
}

// An editor that hung holding the clipboard: it lists its formats and never
// sends one.
TEST_F(SnippetOnX11, ASnippetWhoseOwnerNeverAnswersIsToldByNameAndTheStopGoesOnAfterTheBound)
{
    test::HungClipboardOwner owner;
    ASSERT_TRUE(owner.ownsTheClipboard());
    ASSERT_NO_FATAL_FAILURE(pressTheSnippetJustBeforeTheStop());
    EXPECT_TRUE(vm->state().isTranscribing());
    clock.advance(RecordingInsertions::kSnippetWait - 1ms);
    EXPECT_TRUE(vm->state().isTranscribing()) << "the stop goes on only after its bound";
    clock.advance(1ms);
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_TRUE(history->items().isEmpty());
    EXPECT_EQ(host.toasts, (QStringList{text("clipboard_insertion_not_answered"), text("no_speech_detected")}));

    // The read was stopped: it ends soon, and nothing of it comes late.
    ASSERT_TRUE(waitUntil([] { return background::runningThreads() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.toasts.size(), 2);
    EXPECT_TRUE(vm->state().isIdle());
}

// The same owner while the recording goes on: the reader gives up on it,
// and the user is told that it did not answer, not that the clipboard holds
// no text.
TEST_F(SnippetOnX11, ASnippetWhoseOwnerNeverAnswersDuringTheRecordingIsNotTakenForAnEmptyClipboard)
{
    test::HungClipboardOwner owner;
    ASSERT_TRUE(owner.ownsTheClipboard());
    vm->startRecordingFromHotkey(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }));
    vm->insertClipboardDuringRecording();
    ASSERT_TRUE(waitUntil([&] { return vm->statusMessage().has_value(); }));
    EXPECT_EQ(vm->statusMessage(), text("clipboard_insertion_not_answered"));
    EXPECT_EQ(host.toasts, QStringList{text("clipboard_insertion_not_answered")});
    EXPECT_TRUE(vm->projectFileMarkers().isEmpty());
    vm->cancelRecording();
}

// A cancel waits for no snippet, and a quit during the stop's wait leaves
// nothing running and nothing to come.
TEST_F(SnippetOnX11, ACancelAndAQuitWaitForNoSnippet)
{
    test::HungClipboardOwner owner;
    ASSERT_TRUE(owner.ownsTheClipboard());
    vm->startRecordingFromHotkey(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }));
    vm->insertClipboardDuringRecording();
    vm->cancelRecording(); // Escape
    EXPECT_TRUE(vm->state().isIdle());
    ASSERT_TRUE(waitUntil([] { return background::runningThreads() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.toasts.isEmpty()) << host.toasts.join(" | ").toStdString();

    ASSERT_NO_FATAL_FAILURE(pressTheSnippetJustBeforeTheStop());
    ASSERT_TRUE(vm->state().isTranscribing());
    vm.reset(); // the app quits: the coordinator goes with its reads
    ASSERT_TRUE(waitUntil([] { return background::runningThreads() == 0; }));
    clock.advance(RecordingInsertions::kSnippetWait);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.toasts.isEmpty());
    EXPECT_TRUE(history->items().isEmpty());
}

namespace {

// The requestor windows the owner has answered (its "answered NAME for
// WINDOW" lines), each as often as it was answered.
QList<QByteArray> answeredWindows(test::ClipboardOwnerProcess& owner)
{
    QList<QByteArray> windows;
    for (const QByteArray& line : owner.said())
        if (line.startsWith("answered "))
            windows.append(line.split(' ').last());
    return windows;
}

// The same dictation with automatic paste on, as the app runs by default:
// the stop starts the paste's copy of the user's clipboard while the
// snippet is still being read, and the text is pasted into a real field
// that has the keyboard focus.
class SnippetAndPasteOnX11 : public SnippetOnX11 {
protected:
    SnippetAndPasteOnX11()
    {
        settings->setAutoPasteEnabled(true);
        DictationCoordinatorParts parts{*settings,    recorder,     services, *history, clipboard,
                                        realInjector, *realWindows, clock,    host,     permissions};
        vm = std::make_unique<DictationCoordinator>(parts);
    }

    // Behind an owner that answers one request at a time in 400 ms (the
    // user's editor, which holds `snippet` as its text and HTML), the
    // snippet is pressed 0.15 s before the stop of a dictation into
    // `target`. The test's clock stands still until the owner has given the
    // app its fourth answer: by then at least 1.6 s have passed since the
    // stop, and the stop's 1.5 s for the snippet are up. The answers to
    // `othersWindows` (a clipboard manager's) are not the app's. Then the
    // paste runs to its end, the clock moving 5 ms a turn of the loop.
    void dictateTheSnippetInto(const test::PasteTarget& target, test::ClipboardOwnerProcess& owner,
                               const QSet<QByteArray>& othersWindows)
    {
        vm->startRecordingFromHotkey(ApplicationWindow{target.windowId(), target.pid(), QString(), QString()});
        ASSERT_TRUE(waitUntil([&] { return vm->state().isRecording(); }));
        clock.advance(2s);
        vm->insertClipboardDuringRecording();
        clock.advance(150ms);
        vm->stopRecording();
        bool boundUp = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<QByteArray> windows = answeredWindows(owner);
                const auto toTheApp = std::count_if(windows.cbegin(), windows.cend(), [&](const QByteArray& window) {
                    return !othersWindows.contains(window);
                });
                if (!boundUp && toTheApp >= 4) {
                    boundUp = true;
                    clock.advance(RecordingInsertions::kSnippetWait);
                }
                return !history->items().isEmpty() || vm->state().isIdle();
            },
            30s));
        for (auto waited = 0ms; waited < 60s && vm->state().isTranscribing(); waited += 5ms) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
            clock.advance(5ms);
        }
    }

    void expectPastedWithTheClipboardBack(const test::PasteTarget& target, const QString& snippet)
    {
        ASSERT_EQ(history->items().size(), 1) << host.toasts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(history->items().first().text, snippet);
        EXPECT_FALSE(host.toasts.contains(text("clipboard_insertion_not_answered")));
        EXPECT_TRUE(waitUntil([&] { return target.text() == snippet; }, 10s)) << target.text().toStdString();
        ASSERT_TRUE(vm->state().isResult());
        EXPECT_EQ(vm->statusMessage(), text("inserted"));
        EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")), snippet.toUtf8());
        EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("text/html")), "<p>" + snippet.toUtf8() + "</p>");
    }

    // The whole dictation behind an editor answering one request at a time
    // in 400 ms, with a clipboard manager running (its reads come first) or
    // none.
    void dictateBehindAnOwnerAnsweringOneRequestAtATime(bool besideAManager)
    {
        const QString snippet = QStringLiteral("snippet from a one-at-a-time editor");
        test::PasteTarget target;
        ASSERT_TRUE(target.waitUntilActive());
        // The app has seen the editor take the clipboard before the user
        // dictates, as it has when the user copied a moment before.
        bool seenTheCopy = false;
        QObject watch;
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &watch,
                         [&](QClipboard::Mode mode) { seenTheCopy = seenTheCopy || mode == QClipboard::Clipboard; });
        test::ClipboardOwnerProcess owner(QStringLiteral("qrv-late-clipboard-owner"),
                                          {snippet, QStringLiteral("400"), QStringLiteral("serial")});
        ASSERT_TRUE(owner.ownsTheClipboard());
        ASSERT_TRUE(waitUntil([&] { return seenTheCopy; }));
        QSet<QByteArray> managers;
        if (besideAManager) {
            // The manager has asked for the editor's formats and had the list.
            ASSERT_TRUE(waitUntil([&] { return !answeredWindows(owner).isEmpty(); }, 20s))
                << "the manager never read the editor";
            const QList<QByteArray> windows = answeredWindows(owner);
            managers = QSet<QByteArray>(windows.cbegin(), windows.cend());
        }
        ASSERT_NO_FATAL_FAILURE(dictateTheSnippetInto(target, owner, managers));
        std::cout << "[ figures  ] the editor answered: " << owner.said().join(' ').toStdString() << std::endl;
        ASSERT_NO_FATAL_FAILURE(expectPastedWithTheClipboardBack(target, snippet));
    }

    X11PasteInjector realInjector;
    std::unique_ptr<ActiveWindowTracker> realWindows = PlatformFactory::createActiveWindowTracker();
};

} // namespace

TEST_F(SnippetAndPasteOnX11, ASnippetBehindAnOwnerAnsweringOneRequestAtATimeIsPastedAndTheClipboardComesBack)
{
    ASSERT_NO_FATAL_FAILURE(dictateBehindAnOwnerAnsweringOneRequestAtATime(false));
}

// Beside CopyQ, which reads the editor's new content as the user starts
// dictating, and again while the app reads it: the editor serves it too,
// one request at a time.
TEST_F(SnippetAndPasteOnX11, BesideCopyQASnippetBehindAnOwnerAnsweringOneRequestAtATimeIsPastedAndTheClipboardComesBack)
{
    test::ClipboardManagerProcess manager(QStringLiteral("copyq"));
    if (!manager.installed())
        GTEST_SKIP() << "copyq is not installed; scripts/install-deps installs it";
    ASSERT_TRUE(manager.watching()) << "copyq did not start watching the clipboard";
    ASSERT_NO_FATAL_FAILURE(dictateBehindAnOwnerAnsweringOneRequestAtATime(true));
}
