// SPDX-License-Identifier: MIT
// Recordings without speech but with markers: the markers' texts are the
// result, delivered like a dictation's.
#include "dictation/MarkerOnlyResult.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/ResultDelivery.h"
#include "dictation/TargetActivation.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "support/DictationFakes.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class MarkerOnly : public ::testing::Test {
protected:
    MarkerOnly()
    {
        QFile::remove(AppPaths::settingsFilePath());
        QFile::remove(TranscriptionHistoryStore::filePath(QStringLiteral("markerOnlyHistory")));
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        settings->setAutoPasteEnabled(true);
        settings->setAutoCopyResult(true);
        settings->setTranslateToEnglish(false);
        bool stored = false;
        openAIKey.setKey(QStringLiteral("sk-test-key-1234567890"), [&](auto) { stored = true; });
        test::waitUntil([&] { return stored; });
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("markerOnlyHistory"));
        target = ApplicationWindow{42, 4242, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
        windows.running.insert(42);
        recorder.speech = 0.1; // below the speech threshold
        services.onHasOpenAIKey = [this] { return openAIKey.hasUsableKey(); };
        services.onRecognize = [this](TranscriptionEngine, const QString&, const std::optional<QString>&,
                                      const std::optional<QString>&, TextCompletion) -> CancelRequest {
            ++recognitions;
            return {};
        };
        services.onIsLocalModelInstalled = [](bool) { return false; };
        services.onTranslate = [this](TranslationEngineChoice, const QString&, RecognitionLanguage,
                                      TextCompletion done) {
            ++translations;
            done(TextOutcome::success(QStringLiteral("translated")));
        };
        DictationCoordinatorParts parts{*settings, recorder, services, *history, clipboard,
                                        injector,  windows,  clock,    host,     permissions};
        vm = std::make_unique<DictationCoordinator>(parts);
    }

    // A marker-only ending of its own on the coordinator, for markers no
    // recording can produce.
    void finish(const QString& path, const ProjectFileMarkers& markers)
    {
        MarkerOnlyResult result(vm->context(),
                                MarkerOnlyResult::Tools{*settings, vm->chain(), vm->analytics(), *history});
        result.finish(path, markers);
    }

    // The last usage event: its name and error type.
    QPair<QString, QString> lastEvent() const
    {
        const auto& event = host.events.last();
        return {event.name, event.parameters.value(QStringLiteral("error_type"))};
    }

    void recordWithClipboard(const QString& clip, bool fromHotkey = true)
    {
        if (fromHotkey)
            vm->startRecordingFromHotkey(target);
        else
            vm->toggleRecordingFromMainWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(vm->state().isRecording());
        clock.advance(1s);
        clipboard.external(clip);
        vm->insertClipboardDuringRecording();
        clipboard.external(QStringLiteral("user clipboard"));
        clock.advance(1s);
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
    test::MemoryClipboard clipboard;
    test::CountingPasteInjector injector;
    test::ListedWindows windows;
    test::ManualClock clock;
    test::FakeDictationHost host;
    PermissionsService permissions{PermissionProbes{}, clock};
    ApplicationWindow target;
    int recognitions = 0;
    int translations = 0;
    // Declared before the coordinator, which holds on to it.
    test::FakeDictationServices services;
    std::unique_ptr<DictationCoordinator> vm;
};

} // namespace

TEST_F(MarkerOnly, AClipboardMarkerIsPastedIntoTheRememberedApplicationAndKeptWithItsRecording)
{
    settings->setTranslateToEnglish(true); // never applied to markers
    QString pasted;
    injector.onPaste = [&] { pasted = clipboard.text(); };
    recordWithClipboard(QStringLiteral("  word \n"));
    vm->stopRecording();
    EXPECT_TRUE(vm->state().isTranscribing());
    EXPECT_EQ(windows.activated, QList<quint64>{42});
    EXPECT_EQ(injector.posts, 0); // the application gets time to come forward first
    clock.advance(ResultDelivery::kActivationDelay);
    EXPECT_EQ(injector.posts, 1);
    clock.advance(1s); // the user's clipboard comes back
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isResult(); }));

    EXPECT_EQ(pasted.trimmed(), QStringLiteral("word"));
    ASSERT_TRUE(vm->state().isResult());
    EXPECT_EQ(vm->state().original().trimmed(), QStringLiteral("word"));
    EXPECT_EQ(vm->statusMessage(), text("inserted"));
    ASSERT_EQ(history->items().size(), 1);
    const auto item = history->items().first();
    EXPECT_EQ(item.rawText, QStringLiteral("word"));
    EXPECT_EQ(item.text, QStringLiteral("word"));
    EXPECT_EQ(item.projectFileMarkers.size(), 1);
    // The recording stays with the item, so it can still be retried.
    ASSERT_TRUE(item.hasAudioFile());
    EXPECT_TRUE(QFile::exists(item.audioFileURL->toLocalFile()));
    ASSERT_TRUE(vm->lastInjection().has_value());
    EXPECT_EQ(vm->lastInjection()->targetAppId, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(recognitions, 0);
    EXPECT_EQ(translations, 0);
    EXPECT_EQ(lastEvent().first, QStringLiteral("Dictation.Completed"));
}

TEST_F(MarkerOnly, WhatThePasteCouldNotPutBackIsTold)
{
    clipboard.notKept = {{ClipboardKind::image, ClipboardLossReason::notAnswered}};
    recordWithClipboard(QStringLiteral("word"));
    vm->stopRecording();
    clock.advance(ResultDelivery::kActivationDelay);
    EXPECT_EQ(injector.posts, 1);
    clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isResult(); }));
    const QString notice = QStringLiteral(
        "Inserted, but not restored to your clipboard: image. The application it was copied from did not answer in "
        "time.");
    EXPECT_EQ(vm->statusMessage(), notice);
    EXPECT_EQ(host.toasts, QStringList{notice});
}

TEST_F(MarkerOnly, ACancelOrResetDuringThePasteWaitSendsNoKeystrokeAndKeepsTheTakeInTheHistory)
{
    struct Row {
        const char* name;
        std::function<void(DictationCoordinator&)> end;
    };
    const Row rows[] = {
        {"the main window's Cancel", [](DictationCoordinator& vm) { vm.cancelTranscription(); }},
        {"a reset", [](DictationCoordinator& vm) { vm.resetToIdle(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int postsBefore = injector.posts;
        recordWithClipboard(QStringLiteral("word"));
        vm->stopRecording();
        ASSERT_TRUE(vm->state().isTranscribing());
        const std::optional<QUuid> item = history->items().isEmpty()
                                              ? std::nullopt
                                              : std::optional<QUuid>(history->items().first().id);
        row.end(*vm);
        EXPECT_TRUE(vm->state().isIdle());
        clock.advance(1s);
        QCoreApplication::processEvents();
        EXPECT_EQ(injector.posts, postsBefore);
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard"));
        EXPECT_FALSE(vm->lastInjection().has_value());
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(history->item(item)->text, QStringLiteral("word"));
    }
}

TEST_F(MarkerOnly, ATargetThatQuitOrWillNotComeToTheFrontGetsNoKeystrokeAndTheTextIsCopiedWithANotice)
{
    struct Row {
        const char* name;
        bool quitsDuringTheCopy;
        const char* notice;
    };
    const Row rows[] = {
        {"the target quits while the user's clipboard is copied", true, "target_gone_copied"},
        {"the target never comes to the front", false, "target_not_active_copied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        windows.running = {42};
        windows.active = 7; // another window has the keyboard
        windows.activated.clear();
        host.toasts.clear();
        recordWithClipboard(QStringLiteral("word"));
        clipboard.holdReads = true; // the owner of the user's clipboard is slow
        vm->stopRecording();
        ASSERT_EQ(clipboard.heldReads.size(), 1);
        EXPECT_TRUE(vm->state().isTranscribing());
        if (row.quitsDuringTheCopy)
            windows.running.clear();
        clipboard.holdReads = false;
        clipboard.heldReads.takeFirst()();
        // Until the take is delivered: at the latest once the target was
        // asked for twice, each time for the whole limit.
        for (auto waited = 0ms; !vm->state().isResult() && waited < TargetActivation::kLimit * 3; waited += 100ms)
            clock.advance(100ms);

        EXPECT_EQ(injector.posts, 0) << "a keystroke went to whatever had the focus";
        EXPECT_EQ(clipboard.text(), QStringLiteral("word"));
        EXPECT_EQ(vm->statusMessage(), text(row.notice));
        EXPECT_EQ(host.toasts, QStringList{text(row.notice)}) << "told wherever the user is";
        EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("word")));
        EXPECT_FALSE(vm->lastInjection().has_value());
        EXPECT_FALSE(vm->isTranscriptionRunning());
    }
}

TEST_F(MarkerOnly, AMainWindowDictationIsCopiedAtOnceAndNeverPasted)
{
    recordWithClipboard(QStringLiteral("snippet"), /*fromHotkey=*/false);
    vm->stopRecording();
    EXPECT_TRUE(vm->state().isResult());
    EXPECT_EQ(injector.posts, 0);
    EXPECT_EQ(clipboard.text().trimmed(), QStringLiteral("snippet"));
    EXPECT_EQ(vm->statusMessage(), text("copied"));
}

TEST_F(MarkerOnly, MarkersWhoseTextsAreBlankEndIdleWithNoSpeechAndNoHistoryItem)
{
    const QString path = recordings.path() + QStringLiteral("/blank.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    finish(path, {ProjectFileMarker{QUuid::createUuid(), DictationInsertionMarkerKind::ClipboardText, QString(),
                                    QStringLiteral("Clipboard"), QStringLiteral(" \n "), 1.0}});
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(vm->statusMessage(), text("no_speech_detected"));
    EXPECT_TRUE(history->items().isEmpty());
    EXPECT_FALSE(QFile::exists(path)); // nothing keeps it
    ASSERT_FALSE(host.events.isEmpty());
    EXPECT_EQ(lastEvent(), qMakePair(QStringLiteral("Dictation.Failed"), QStringLiteral("empty_marker_only_result")));
}

TEST_F(MarkerOnly, MarkerTextsAreJoinedOnePerLineInTimeOrder)
{
    settings->setAutoPasteEnabled(false);
    const QString path = recordings.path() + QStringLiteral("/two.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ProjectFileMarkers markers{
        {QUuid::createUuid(), DictationInsertionMarkerKind::ProjectFile, QStringLiteral("a/first.txt"),
         QStringLiteral("first.txt"), QStringLiteral("a/first.txt"), 1.0},
        {QUuid::createUuid(), DictationInsertionMarkerKind::ProjectFile, QStringLiteral("b/second.txt"),
         QStringLiteral("second.txt"), std::nullopt, 2.0},
    };
    finish(path, markers);
    ASSERT_TRUE(vm->state().isResult());
    EXPECT_EQ(vm->state().original(), QStringLiteral("a/first.txt\nb/second.txt"));
}

TEST(MarkerOnlyRecord, ListsCountsTheResultAndEachMarker)
{
    const QStringList lines = MarkerOnlyResult::assemblyLines(
        {ProjectFileMarker{QUuid::createUuid(), DictationInsertionMarkerKind::ClipboardText, QString(),
                           QStringLiteral("Clipboard"), QStringLiteral("x"), 0.5}},
        QStringLiteral("x"));
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"Recognition skipped: true", "Marker count: 1", "Clipboard marker count: 1",
                                            "Result chars: 1", "Result text:", "x"}));
    EXPECT_EQ(lines[6], QStringLiteral("Marker 1:"));
}
