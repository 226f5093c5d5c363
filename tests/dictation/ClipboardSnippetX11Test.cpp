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
#include "platform/SystemClipboard.h"
#include "support/ClipboardOwners.h"
#include "support/DictationFakes.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeSecretStore.h"
#include "support/HungClipboardOwner.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"
#include "threads/BackgroundWork.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
