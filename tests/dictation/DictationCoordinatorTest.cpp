// SPDX-License-Identifier: MIT
// The dictation coordinator's state machine, driven through its entry points
// with a scripted recorder, in-memory clipboard and a clock the test moves.
#include "dictation/DictationCoordinator.h"
#include "dictation/TargetActivation.h"
#include "dictation/TextInjector.h"
#include "processing/PromptTranslationError.h"

#include "capture/AudioRecorder.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyPolicy.h"
#include "dictation/RecordingInsertions.h"
#include "dictation/RecordingWatchers.h"
#include "dictation/WatchedRecording.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "platform/AudioSourceBackend.h"
#include "platform/KeyVocabulary.h"
#include "support/DictationFakes.h"
#include "support/FakeAudioSourceBackend.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeDictationShell.h"
#include "support/FakeKeyEventSource.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

using Event = test::FakeDictationHost::Event;

class Coordinator : public ::testing::Test {
protected:
    Coordinator()
    {
        QFile::remove(AppPaths::settingsFilePath());
        QFile::remove(TranscriptionHistoryStore::filePath(QStringLiteral("testHistory")));
        folder = recordings.path();
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setAutoPasteEnabled(true);
        settings->setAutoCopyResult(true);
        storeKey(QStringLiteral("sk-test-key-1234567890"));
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("testHistory"));
        target = ApplicationWindow{42, 4242, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
        windows.running.insert(42);
        clipboard.external(QStringLiteral("user clipboard"));
        makeCoordinator();
    }

    void storeKey(const QString& key)
    {
        bool done = false;
        openAIKey.setKey(key, [&](auto) { done = true; });
        test::waitUntil([&] { return done; });
    }

    void makeCoordinator()
    {
        services.onHasOpenAIKey = [this] { return openAIKey.hasUsableKey(); };
        services.onRecognize = [this](TranscriptionEngine engine, const QString& path,
                                      const std::optional<QString>& code, const std::optional<QString>&,
                                      TextCompletion done) -> CancelRequest {
            recognitions.append({engine, path, code});
            pendingRecognitions.append(done);
            const int index = int(recognitions.size()) - 1;
            return [this, index] { cancelledRecognitions << index; };
        };
        services.onIsLocalModelInstalled = [this](bool) { return localModelInstalled; };
        services.onAIFix = [this](const QString& text, RecognitionLanguage, TextCompletion done) {
            aiRequests.append(text);
            done(aiAnswer ? TextOutcome::success(*aiAnswer)
                          : TextOutcome::failed({QStringLiteral("timeout"), QStringLiteral("CorrectionError")}));
        };
        services.onIsAcceptableCorrection = [](const QString&, const QString&, RecognitionLanguage) { return true; };
        services.onTranslate = [this](TranslationEngineChoice engine, const QString& text, RecognitionLanguage,
                                      TextCompletion done) {
            translations.append(engine);
            const auto answer = engine == TranslationEngineChoice::OpenAI ? openAITranslation : localTranslation;
            const ServiceFailure failure = engine == TranslationEngineChoice::Local && localTranslationFailure
                                               ? *localTranslationFailure
                                               : ServiceFailure{QStringLiteral("engine down"),
                                                                QStringLiteral("PromptTranslationError")};
            done(answer ? TextOutcome::success(*answer) : TextOutcome::failed(failure));
            Q_UNUSED(text);
        };
        DictationCoordinatorParts parts{*settings, recorder, services, *history, clipboard,
                                        injector,  windows,  clock,    host,     permissions};
        parts.sounds = &sounds;
        parts.watchers = watchers;
        vm = std::make_unique<DictationCoordinator>(parts);
    }

    void startFromHotkey()
    {
        vm->startRecordingFromHotkey(target);
        settleStart();
    }

    // The recording's start runs from a later turn: waits until the recorder
    // answered it, or holds it (holdStart).
    void settleStart()
    {
        ASSERT_TRUE(test::waitUntil([&] { return !vm->isStartingRecording() || recorder.heldStart; }));
    }

    void answerRecognition(const QString& text, int index = 0)
    {
        pendingRecognitions.takeAt(index)(TextOutcome::success(text));
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const Event& event : events)
            names << event.name;
        return names;
    }
    const Event* lastEvent(const QString& name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }
    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
    }

    struct Recognition {
        TranscriptionEngine engine;
        QString path;
        std::optional<QString> code;
    };

    QTemporaryDir recordings;
    QString folder;
    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TranscriptionHistoryStore> history;
    test::ScriptedRecorder recorder{recordings.path()};
    test::MemoryClipboard clipboard;
    test::CountingPasteInjector injector;
    test::ListedWindows windows;
    test::ManualClock clock;
    test::RecordingSoundPlayer sounds;
    test::FakeDictationHost host;
    PermissionsService permissions{PermissionProbes{}, clock};
    ApplicationWindow target;
    bool localModelInstalled = false;
    std::optional<QString> aiAnswer;
    std::optional<QString> openAITranslation;
    std::optional<QString> localTranslation;
    // How the local engine fails when it has no answer ("engine down" without one).
    std::optional<ServiceFailure> localTranslationFailure;
    QList<Recognition> recognitions;
    QList<TextCompletion> pendingRecognitions;
    QList<int> cancelledRecognitions; // indexes into recognitions
    QStringList aiRequests;
    QList<TranslationEngineChoice> translations;
    QStringList& toasts = host.toasts;
    QList<Event>& events = host.events;
    // Declared before the coordinator, which holds on to it.
    test::FakeDictationServices services;
    // The recording watchers, when a fixture gives the coordinator some.
    RecordingWatchers* watchers = nullptr;
    std::unique_ptr<DictationCoordinator> vm;
};

} // namespace

TEST_F(Coordinator, AHotkeyDictationIsRecognisedStoredAndPastedIntoTheRememberedApplication)
{
    QString clipboardAtPaste;
    injector.onPaste = [&] { clipboardAtPaste = clipboard.text(); };
    startFromHotkey();
    ASSERT_TRUE(vm->state().isRecording());
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("Pop")});
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("Dictation.Started")});

    clock.advance(3s);
    vm->stopRecording();
    ASSERT_TRUE(vm->state().isTranscribing());
    ASSERT_EQ(history->items().size(), 1);
    const auto pending = history->items().first();
    EXPECT_EQ(pending.text, QString());
    EXPECT_TRUE(pending.hasAudioFile());
    EXPECT_EQ(vm->currentHistoryItemID(), pending.id);
    ASSERT_EQ(recognitions.size(), 1);
    EXPECT_EQ(recognitions.first().code, QStringLiteral("en"));

    answerRecognition(QStringLiteral("  Hello from the dictation.  "));
    // Reactivation of the target, then 180 ms before the paste.
    EXPECT_EQ(windows.activated, QList<quint64>{42});
    EXPECT_EQ(injector.posts, 0);
    clock.advance(180ms);
    EXPECT_EQ(injector.posts, 1);
    EXPECT_EQ(clipboardAtPaste, QStringLiteral("Hello from the dictation."));
    EXPECT_TRUE(vm->state().isTranscribing()); // until the clipboard is back
    clock.advance(500ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard"));
    EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("Hello from the dictation.")));
    EXPECT_EQ(vm->statusMessage(), text("inserted"));
    ASSERT_TRUE(vm->lastInjection().has_value());
    EXPECT_EQ(vm->lastInjection()->targetAppId, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(history->items().first().text, QStringLiteral("Hello from the dictation."));
    EXPECT_EQ(lastEvent(QStringLiteral("Dictation.Completed"))->parameters.value("duration_bucket"), "0-5");
    EXPECT_FALSE(vm->isTranscriptionRunning());
    clock.advance(2s);
    EXPECT_FALSE(vm->statusMessage().has_value());
}

TEST_F(Coordinator, ThePasteWaitsUntilTheWindowManagerHasReallyBroughtTheTargetBack)
{
    // A slow window manager: another window still has the keyboard after
    // the usual 180 ms, and the keystroke waits for the target.
    windows.active = 7;
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QStringLiteral("for the editor"));
    EXPECT_EQ(windows.activated, QList<quint64>{42});
    clock.advance(180ms);
    clock.advance(300ms);
    EXPECT_EQ(injector.posts, 0);
    EXPECT_EQ(windows.activated, (QList<quint64>{42, 42, 42})); // asked again at 200 and 400 ms
    windows.active = 42;
    clock.advance(TargetActivation::kPollInterval);
    EXPECT_EQ(injector.posts, 1);
    clock.advance(500ms);
    EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("for the editor")));

    // One that never activates it: the target is asked for once more, and
    // then the text is copied, not typed into the window that has the
    // keyboard.
    windows.active = 7;
    windows.activated.clear();
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QStringLiteral("once more"));
    clock.advance(TargetActivation::kLimit);
    EXPECT_EQ(injector.posts, 1);
    clock.advance(TargetActivation::kLimit);
    EXPECT_EQ(injector.posts, 1);
    EXPECT_EQ(clipboard.text(), QStringLiteral("once more"));
    EXPECT_EQ(vm->statusMessage(), text("target_not_active_copied"));
    EXPECT_EQ(toasts, QStringList{text("target_not_active_copied")}) << "told wherever the user is";
    EXPECT_FALSE(vm->lastInjection().has_value() && vm->lastInjection()->currentText == QStringLiteral("once more"));
}

TEST_F(Coordinator, TheTargetComesBackOnlyOnceTheClipboardIsCopiedAndTheKeystrokeFollowsAtOnce)
{
    std::optional<quint64> activeAtPaste;
    injector.onPaste = [&] { activeAtPaste = windows.activeWindow(); };
    // The user's clipboard is copied from the stop on, while the speech is
    // recognised; its owner is slow.
    clipboard.holdReads = true;
    startFromHotkey();
    vm->stopRecording();
    ASSERT_EQ(clipboard.heldReads.size(), 1);
    answerRecognition(QStringLiteral("for the editor"));
    clock.advance(1s);
    EXPECT_TRUE(windows.activated.isEmpty()) << "the target is not brought back before the copy is there";
    EXPECT_EQ(injector.posts, 0);

    // Meanwhile one of our own windows comes up (a second launch shows the
    // main window), and again just after the target was seen back, before
    // the keystroke: the keystroke still goes to the target.
    windows.activated.append(99);
    windows.onSeenActive = [&] { windows.activated.append(99); };
    clipboard.heldReads.takeFirst()();
    EXPECT_EQ(windows.activated.last(), 42u);
    clock.advance(180ms);
    EXPECT_EQ(injector.posts, 0) << "the keystroke went to the window that came up";
    EXPECT_EQ(windows.activated.last(), 42u) << "the target is brought back once more";
    clock.advance(180ms);
    EXPECT_EQ(injector.posts, 1);
    EXPECT_EQ(activeAtPaste, 42u);
    clock.advance(500ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard"));
    EXPECT_EQ(vm->statusMessage(), text("inserted"));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(Coordinator, WhatThePasteCouldNotPutBackIsToldOnceInTheInterfaceLanguage)
{
    struct Row {
        InterfaceLanguage language;
        QString notice;
    };
    const Row rows[] = {
        {InterfaceLanguage::english, QStringLiteral("Inserted, but not restored to your clipboard: image, file list. "
                                                    "The application it was copied from did not answer in time.")},
        {InterfaceLanguage::russian,
         QStringLiteral("Вставлено, но в буфер обмена не удалось вернуть: изображение, список файлов. Приложение, из "
                        "которого копировали, не ответило вовремя.")},
        {InterfaceLanguage::ukrainian,
         QStringLiteral(
             "Вставлено, але до буфера обміну не вдалося повернути: зображення, список файлів. Застосунок, з "
             "якого копіювали, не відповів вчасно.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.language));
        settings->setInterfaceLanguage(row.language);
        toasts.clear();
        clipboard.external(QStringLiteral("user clipboard"));
        clipboard.notKept = {{ClipboardKind::image, ClipboardLossReason::notAnswered},
                             {ClipboardKind::fileList, ClipboardLossReason::notAnswered}};
        startFromHotkey();
        vm->stopRecording();
        answerRecognition(QStringLiteral("past a slow owner"));
        clock.advance(180ms);
        clock.advance(500ms);
        EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard")); // what was kept is back
        EXPECT_EQ(vm->statusMessage(), row.notice);
        EXPECT_EQ(toasts, QStringList{row.notice});
    }

    // Everything kept: nothing to tell beyond "inserted".
    settings->setInterfaceLanguage(InterfaceLanguage::english);
    toasts.clear();
    clipboard.notKept.clear();
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QStringLiteral("all kept"));
    clock.advance(180ms);
    clock.advance(500ms);
    EXPECT_EQ(vm->statusMessage(), text("inserted"));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(Coordinator, ACloudStartWithoutAKeyIsRefusedAndForgetsTheTarget)
{
    storeKey(QString());
    vm->startRecordingFromHotkey(target);
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(vm->errorMessage(), text("openai_key_required"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first(), text("openai_key_required")) << "shown whole";
    EXPECT_FALSE(recorder.recording);

    settings->setTranscriptionEngine(TranscriptionEngine::local);
    vm->startRecordingFromHotkey(target);
    EXPECT_EQ(vm->errorMessage(), text("local_model_required"));
}

TEST_F(Coordinator, ARecordingWhoseStartIsAnsweredLateBeginsOrFailsOnlyThen)
{
    recorder.holdStart = true;
    startFromHotkey();
    ASSERT_TRUE(recorder.heldStart);
    EXPECT_TRUE(vm->isStartingRecording());
    EXPECT_FALSE(vm->state().isRecording());
    EXPECT_TRUE(sounds.played.isEmpty());

    recorder.heldStart(std::nullopt);
    EXPECT_TRUE(vm->state().isRecording());
    EXPECT_FALSE(vm->isStartingRecording());
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("Pop")});
    vm->cancelRecording();
    ASSERT_TRUE(vm->state().isIdle());

    // A late failure is told as any failed start.
    sounds.played.clear();
    startFromHotkey();
    ASSERT_TRUE(recorder.heldStart);
    recorder.heldStart(RecorderStartFailure{false, QStringLiteral("The sound server is not running: Timeout"),
                                            QStringLiteral("capture.error.sound_server_unavailable"),
                                            QStringLiteral("Timeout")});
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_FALSE(vm->isStartingRecording());
    ASSERT_TRUE(vm->errorMessage().has_value());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first(), *vm->errorMessage());
    EXPECT_TRUE(sounds.played.isEmpty());
}

TEST_F(Coordinator, ASecondPressOrEscapeBeforeTheStartIsAnsweredTakesTheStartBack)
{
    recorder.holdStart = true;
    startFromHotkey();
    ASSERT_TRUE(recorder.heldStart);
    const auto late = recorder.heldStart;
    vm->startRecordingFromHotkey(target); // the second press
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.cancelledStarts, 1);
    EXPECT_FALSE(vm->isStartingRecording());
    EXPECT_TRUE(vm->state().isIdle());
    // An answer that comes anyway belongs to no dictation.
    late(std::nullopt);
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_TRUE(sounds.played.isEmpty());

    startFromHotkey();
    ASSERT_TRUE(recorder.heldStart);
    vm->cancelRecording(); // Escape
    EXPECT_EQ(recorder.cancelledStarts, 2);
    EXPECT_FALSE(vm->isStartingRecording());
    EXPECT_TRUE(vm->state().isIdle());

    // The next press starts afresh.
    startFromHotkey();
    ASSERT_TRUE(recorder.heldStart);
    recorder.heldStart(std::nullopt);
    EXPECT_TRUE(vm->state().isRecording());
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("Pop")});
}

TEST_F(Coordinator, TheMissingKeyWarningFollowsTheLanguageAndGoesOnceAKeyIsStored)
{
    storeKey(QString());
    vm->startRecordingFromHotkey(target);
    QCoreApplication::processEvents();
    ASSERT_EQ(vm->errorMessage(), text("openai_key_required"));
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    EXPECT_EQ(vm->errorMessage(), localizedString(QStringLiteral("openai_key_required"), InterfaceLanguage::ukrainian));
    settings->setInterfaceLanguage(InterfaceLanguage::english);
    storeKey(QStringLiteral("sk-test"));
    vm->refreshErrorMessage(); // what the main window does when a key is stored
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
    // A language change finds a key stored since as well.
    storeKey(QString());
    vm->startRecordingFromHotkey(target);
    QCoreApplication::processEvents();
    storeKey(QStringLiteral("sk-test"));
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    EXPECT_EQ(vm->errorMessage(), std::nullopt) << "the language change found the key stored";
}

struct SpeechRow {
    const char* name;
    double speech;
    bool recognised;
};

class SpeechThreshold : public Coordinator, public ::testing::WithParamInterface<SpeechRow> {};

TEST_P(SpeechThreshold, AQuarterSecondOfSpeechIsTheLeastThatIsRecognised)
{
    recorder.speech = GetParam().speech;
    startFromHotkey();
    vm->stopRecording();
    if (GetParam().recognised) {
        EXPECT_TRUE(vm->state().isTranscribing());
        EXPECT_EQ(recognitions.size(), 1);
        return;
    }
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(vm->statusMessage(), text("no_speech_detected"));
    EXPECT_TRUE(history->items().isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()); // the silent recording is gone
    EXPECT_EQ(lastEvent(QStringLiteral("Dictation.Failed"))->parameters.value("error_type"), "no_speech");
}

INSTANTIATE_TEST_SUITE_P(Rows, SpeechThreshold,
                         ::testing::Values(SpeechRow{"exactly_a_quarter_second", 0.25, true},
                                           SpeechRow{"just_below", 0.24, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Coordinator, CancellingKeepsASpokenRecordingForRetryAndDeletesASilentOne)
{
    startFromHotkey();
    vm->cancelRecording();
    EXPECT_TRUE(vm->state().isIdle());
    ASSERT_EQ(history->items().size(), 1);
    EXPECT_TRUE(history->items().first().hasAudioFile());
    EXPECT_TRUE(history->items().first().cancelled) << "kept for a retry, but called cancelled";
    EXPECT_EQ(lastEvent(QStringLiteral("Dictation.Failed"))->parameters.value("error_type"), "cancelled");
    // A later text (a retry) makes it an ordinary dictation.
    history->update(history->items().first().id, QStringLiteral("raw"), QStringLiteral("Recognised later."),
                    std::nullopt);
    EXPECT_FALSE(history->items().first().cancelled);

    recorder.speech = 0.1;
    startFromHotkey();
    vm->cancelRecording();
    EXPECT_EQ(history->items().size(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(lastEvent(QStringLiteral("Dictation.Failed"))->parameters.value("error_type"), "cancelled_no_speech");
    EXPECT_FALSE(vm->statusMessage().has_value());
}

// How a recording ends decides whether the stop sound plays: every stop that
// got a file from the recorder plays it (before anything is recognised or
// deleted); a recorder that gave no file and a cancellation play nothing.
TEST_F(Coordinator, TheStopSoundPlaysWhenARecordingEndsWithItsFileAndNeverOnACancel)
{
    struct Row {
        const char* name;
        double speech;
        bool noFile;
        bool clipboardMarker;
        bool cancel;
        QStringList sounds;
    };
    const QStringList popTink{QStringLiteral("Pop"), QStringLiteral("Tink")};
    const QStringList popOnly{QStringLiteral("Pop")};
    const Row rows[] = {
        {"a stop after speech, handed to recognition", 2.0, false, false, false, popTink},
        {"a stop without speech, whose file is then deleted", 0.1, false, false, false, popTink},
        {"a stop whose recorder gave no file", 2.0, true, false, false, popOnly},
        {"a cancel after speech", 2.0, false, false, true, popOnly},
        {"a cancel without speech", 0.1, false, false, true, popOnly},
        // Last: its result is still being delivered when the row ends.
        {"a stop with only a clipboard marker",
         0.0,
         false,
         true,
         false,
         {QStringLiteral("Pop"), QStringLiteral("insertion-09"), QStringLiteral("Tink")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sounds.played.clear();
        sounds.volumes.clear();
        recorder.speech = row.speech;
        recorder.noFile = row.noFile;
        startFromHotkey();
        ASSERT_TRUE(vm->state().isRecording());
        if (row.clipboardMarker)
            vm->insertClipboardDuringRecording();
        if (row.cancel)
            vm->cancelRecording();
        else
            vm->stopRecording();
        EXPECT_FALSE(vm->state().isRecording());
        EXPECT_EQ(sounds.played, row.sounds);
        vm->resetToIdle();
    }
}

TEST_F(Coordinator, TheStopSoundFollowsTheVoiceInputVolume)
{
    // The default loudness: one copy at 0.28.
    startFromHotkey();
    vm->stopRecording();
    ASSERT_EQ(sounds.played.last(), QStringLiteral("Tink"));
    EXPECT_FLOAT_EQ(sounds.volumes.last(), 0.28f);
    vm->resetToIdle();

    // Five times as loud: louder than one copy can play, so two copies at once.
    settings->setVoiceInputSoundVolumeMultiplier(5.0);
    sounds.played.clear();
    sounds.volumes.clear();
    startFromHotkey();
    vm->stopRecording();
    EXPECT_EQ(sounds.played, (QStringList{"Pop", "Pop", "Tink", "Tink"}));
    EXPECT_EQ(sounds.volumes, (QList<float>{0.7f, 0.7f, 0.7f, 0.7f}));
    vm->resetToIdle();

    // Switched off: the dictation runs without a sound.
    settings->setVoiceInputSoundVolumeMultiplier(0.0);
    sounds.played.clear();
    startFromHotkey();
    vm->stopRecording();
    EXPECT_TRUE(vm->state().isTranscribing());
    EXPECT_TRUE(sounds.played.isEmpty());
}

TEST_F(Coordinator, ALateAnswerOfACancelledRecognitionNeverTouchesTheNextDictation)
{
    startFromHotkey();
    vm->stopRecording();
    const QUuid firstItem = history->items().first().id;
    vm->cancelTranscription();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_FALSE(vm->isTranscriptionRunning());
    EXPECT_EQ(cancelledRecognitions, QList<int>{0}); // the recognition itself was stopped

    startFromHotkey();
    ASSERT_TRUE(vm->state().isRecording());
    answerRecognition(QStringLiteral("late words"));
    clock.advance(1s);
    EXPECT_TRUE(vm->state().isRecording());
    EXPECT_EQ(injector.posts, 0);
    EXPECT_EQ(history->item(firstItem)->text, QString()); // still waiting for a retry
    EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard"));
}

TEST_F(Coordinator, ResetCancelsTheRunningWorkBeforeShowingIdle)
{
    startFromHotkey();
    vm->resetToIdle();
    EXPECT_FALSE(recorder.recording);
    EXPECT_TRUE(vm->state().isIdle());

    startFromHotkey();
    vm->stopRecording();
    vm->resetToIdle();
    EXPECT_FALSE(vm->isTranscriptionRunning());
    answerRecognition(QStringLiteral("too late"));
    clock.advance(1s);
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(injector.posts, 0);
}

TEST_F(Coordinator, ACancelOrResetBeforeTheKeystrokeSendsNoneAndKeepsTheTextInTheHistory)
{
    struct Row {
        const char* name;
        bool copyStillRead;              // the owner of the user's clipboard has not answered yet
        std::chrono::milliseconds after; // from the recognised text
        std::function<void(DictationCoordinator&)> end;
    };
    const Row rows[] = {
        {"the main window's Cancel while the target comes back", false, 100ms,
         [](DictationCoordinator& vm) { vm.cancelTranscription(); }},
        {"a reset while the target comes back", false, 100ms, [](DictationCoordinator& vm) { vm.resetToIdle(); }},
        {"the main window's Cancel while the user's clipboard is copied", true, 1s,
         [](DictationCoordinator& vm) { vm.cancelTranscription(); }},
        {"a reset while the user's clipboard is copied", true, 1s, [](DictationCoordinator& vm) { vm.resetToIdle(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clipboard.heldReads.clear();
        clipboard.holdReads = row.copyStillRead;
        windows.activated.clear();
        startFromHotkey();
        vm->stopRecording();
        const QUuid item = *vm->currentHistoryItemID();
        answerRecognition(QStringLiteral("never typed"));
        ASSERT_TRUE(vm->state().isTranscribing());
        clock.advance(row.after);
        ASSERT_EQ(injector.posts, 0);
        row.end(*vm);
        EXPECT_TRUE(vm->state().isIdle());
        const int asked = int(windows.activated.size());
        // The copy answering late, and long past the target's return.
        clipboard.holdReads = false;
        for (const auto& hand : std::exchange(clipboard.heldReads, {}))
            hand();
        clock.advance(TextInjector::kCopyLimit);
        EXPECT_EQ(injector.posts, 0) << "a keystroke after the user called the dictation off";
        EXPECT_EQ(windows.activated.size(), asked) << "the target was brought back after the cancel";
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard"));
        EXPECT_NE(vm->statusMessage(), text("inserted"));
        EXPECT_FALSE(vm->lastInjection().has_value());
        ASSERT_TRUE(history->item(item).has_value());
        EXPECT_EQ(history->item(item)->text, QStringLiteral("never typed"));
    }
}

TEST_F(Coordinator, AResetAfterTheKeystrokeLetsThePasteFinishAndOnlyThenShowsIdle)
{
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QStringLiteral("being pasted"));
    clock.advance(180ms);
    ASSERT_EQ(injector.posts, 1);
    vm->resetToIdle(); // while the user's clipboard waits to come back
    EXPECT_TRUE(vm->state().isTranscribing());
    clock.advance(500ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard"));
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_FALSE(vm->currentHistoryItemID().has_value());
    EXPECT_EQ(injector.posts, 1);
}

TEST_F(Coordinator, AHotkeyPressWhileTheTextIsBeingPastedStartsTheNextDictationOnceThePasteEnds)
{
    // Times are counted from the moment the paste begins (the target is
    // brought back, the keystroke follows 180 ms later, the paste is done
    // 500 ms after that).
    struct Case {
        const char* name;
        bool projectFileHotkey;
        bool clipboardOnlyTake;
        std::chrono::milliseconds pressAt;
    };
    const Case cases[] = {
        {"the dictation hotkey 0.3 s after the keystroke", false, false, 480ms},
        {"the dictation hotkey while the target is brought back", false, false, 100ms},
        {"the project hotkey 0.3 s after the keystroke", true, false, 480ms},
        {"the dictation hotkey during the paste of a clipboard-only take", false, true, 480ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.external(QStringLiteral("user clipboard"));
        startFromHotkey();
        ASSERT_TRUE(vm->state().isRecording());
        if (c.clipboardOnlyTake) {
            clipboard.external(QStringLiteral("snippet"));
            vm->insertClipboardDuringRecording();
            clipboard.external(QStringLiteral("user clipboard"));
            recorder.speech = 0.0;
            vm->stopRecording();
            recorder.speech = 2.0;
        } else {
            vm->stopRecording();
            answerRecognition(QStringLiteral("The first sentence."));
        }
        const int postsBefore = injector.posts;
        const int popsBefore = int(sounds.played.count(QStringLiteral("Pop")));
        clock.advance(c.pressAt);
        ASSERT_TRUE(vm->state().isTranscribing());
        if (c.projectFileHotkey)
            vm->handleProjectFileHotkey(target);
        else
            vm->startRecordingFromHotkey(target);
        EXPECT_TRUE(vm->hasKeptPress());
        QCoreApplication::processEvents();
        EXPECT_TRUE(vm->state().isTranscribing()); // the paste is not cut short
        clock.advance(680ms - c.pressAt);
        EXPECT_EQ(injector.posts, postsBefore + 1);
        EXPECT_FALSE(vm->state().isTranscribing());
        EXPECT_EQ(vm->statusMessage(), text("inserted"));
        ASSERT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); })) << "the kept press started";
        EXPECT_EQ(sounds.played.count(QStringLiteral("Pop")), popsBefore + 1);
        EXPECT_EQ(vm->isTemporaryProjectFileMode(), c.projectFileHotkey);
        EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard"));
        vm->cancelRecording();
        ASSERT_TRUE(vm->state().isIdle());
    }
}

// The app's hotkey monitor over a key source the test presses keys on,
// handing its presses to the coordinator through the app's hotkey policy.
class ThroughTheMonitor : public Coordinator {
protected:
    ThroughTheMonitor()
    {
        settings->setToggleHotkey(KeyCombo::defaultToggleHotkey());
        settings->setProjectFileHotkey(KeyCombo::defaultProjectFileHotkey());
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setHotkeyAppRules({});
        windows.frontmost = target;
        monitor.start();
    }

    // Right Alt pressed and let go, and the policy's work done.
    void pressToggle()
    {
        keys.modifierDown(vk::kRightOption);
        keys.modifierUp(vk::kRightOption);
        settle();
    }
    void pressEscape()
    {
        EXPECT_TRUE(keys.keyDown(vk::kEscape).handled) << "the key is taken, not passed on";
        keys.keyUp(vk::kEscape);
        settle();
    }
    // The policy acts on a later turn of the event loop: one turn after
    // the ones already queued.
    static void settle()
    {
        bool settled = false;
        QTimer::singleShot(0, [&] { settled = true; });
        test::waitUntil([&] { return settled; });
    }

    // A hotkey dictation whose text is being pasted when it returns: the
    // keystroke went out, and the clipboard comes back at 680 ms.
    void pasteUnderWay()
    {
        pressToggle();
        ASSERT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); }));
        pressToggle();
        ASSERT_TRUE(test::waitUntil([&] { return vm->state().isTranscribing(); }));
        answerRecognition(QStringLiteral("The first sentence."));
        clock.advance(480ms);
        ASSERT_EQ(injector.posts, postsBefore + 1);
        ASSERT_TRUE(vm->state().isTranscribing());
    }

    test::FakeDictationShell shell;
    ContinueDictationPrompt continuePrompt{clock};
    AudioRecorder meterRecorder{std::make_shared<test::FakeAudioSourceBackend>()};
    HotkeyPolicy policy{*vm, continuePrompt, meterRecorder, *settings, shell};
    PermissionsService monitorPermissions{PermissionProbes{[] {
                                                               return InputCapabilities{true, true};
                                                           },
                                                           [](const QString&) {
                                                               return MicrophoneAuthorization::authorized;
                                                           },
                                                           {}},
                                          clock};
    test::FakeKeyEventSource keys;
    HotkeyManager monitor{*settings, monitorPermissions, keys, windows, policy};
    int postsBefore = 0;
};

TEST_F(ThroughTheMonitor, EachPressOfTheDictationHotkeyDuringThePasteKeepsOrTakesBackTheNextDictation)
{
    struct Row {
        const char* name;
        int presses;
        bool recordsAfterThePaste;
    };
    const Row rows[] = {
        {"one press keeps a start", 1, true},           {"a second press takes it back", 2, false},
        {"a third keeps one again", 3, true},           {"a fourth takes that back", 4, false},
        {"ten presses take back the ninth", 10, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        postsBefore = injector.posts;
        const auto popsBefore = sounds.played.count(QStringLiteral("Pop"));
        ASSERT_NO_FATAL_FAILURE(pasteUnderWay());
        for (int press = 1; press <= row.presses; ++press) {
            pressToggle();
            EXPECT_EQ(vm->hasKeptPress(), press % 2 == 1) << "after press " << press;
        }
        EXPECT_TRUE(vm->state().isTranscribing()) << "the paste is not cut short";
        clock.advance(200ms);
        EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("The first sentence.")));
        EXPECT_EQ(vm->statusMessage(), text("inserted"));
        if (row.recordsAfterThePaste) {
            ASSERT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); })) << "the kept press started";
        } else {
            // The kept press is handed back on the turn after the paste, and
            // a start would show at once.
            settle();
            EXPECT_FALSE(vm->isStartingRecording());
            EXPECT_TRUE(vm->state().isResult());
        }
        EXPECT_EQ(recorder.recording, row.recordsAfterThePaste);
        EXPECT_EQ(sounds.played.count(QStringLiteral("Pop")), popsBefore + 1 + (row.recordsAfterThePaste ? 1 : 0));
        // Back to a quiet start for the next row.
        vm->cancelRecording();
        ASSERT_FALSE(recorder.recording);
    }
}

TEST_F(ThroughTheMonitor, EscapeOrTheHotkeyAgainTakesBackAPressKeptDuringThePaste)
{
    struct Row {
        const char* name;
        std::function<void()> takeBack;
    };
    const Row rows[] = {
        {"Escape", [&] { pressEscape(); }},
        {"the toggle hotkey again", [&] { pressToggle(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        postsBefore = injector.posts;
        ASSERT_NO_FATAL_FAILURE(pasteUnderWay());
        const auto popsBefore = sounds.played.count(QStringLiteral("Pop"));
        pressToggle();
        ASSERT_TRUE(test::waitUntil([&] { return vm->hasKeptPress(); }));
        row.takeBack();
        ASSERT_TRUE(test::waitUntil([&] { return !vm->hasKeptPress(); })) << "the press was taken back";
        clock.advance(200ms);
        EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("The first sentence.")));
        EXPECT_EQ(vm->statusMessage(), text("inserted"));
        // Whatever the paste's ending set going has run: no recording began.
        bool settled = false;
        QTimer::singleShot(0, [&] { settled = true; });
        ASSERT_TRUE(test::waitUntil([&] { return settled; }));
        EXPECT_FALSE(vm->isStartingRecording());
        EXPECT_TRUE(vm->state().isResult());
        EXPECT_FALSE(recorder.recording);
        EXPECT_EQ(sounds.played.count(QStringLiteral("Pop")), popsBefore);
    }
}

// A target that quit before the paste: no keystroke goes elsewhere, the
// text is copied, and a notice in the interface language says so wherever
// the user is.
TEST_F(Coordinator, ATargetThatHasQuitGetsTheTextCopiedInsteadOfAKeystrokeElsewhere)
{
    QStringList notices;
    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        SCOPED_TRACE(int(language));
        settings->setInterfaceLanguage(language);
        toasts.clear();
        windows.running.insert(42);
        const int postsBefore = injector.posts;
        startFromHotkey();
        vm->stopRecording();
        windows.running.clear();
        windows.activated.clear();
        answerRecognition(QStringLiteral("for a closed editor"));
        clock.advance(1s);
        const QString notice = localizedString(QStringLiteral("target_gone_copied"), language);
        EXPECT_EQ(injector.posts, postsBefore);
        EXPECT_TRUE(windows.activated.isEmpty());
        EXPECT_EQ(clipboard.text(), QStringLiteral("for a closed editor"));
        EXPECT_EQ(vm->statusMessage(), notice);
        EXPECT_EQ(toasts, QStringList{notice}) << "told wherever the user is";
        EXPECT_FALSE(vm->lastInjection().has_value());
        EXPECT_TRUE(vm->state().isResult());
        notices << notice;
    }
    EXPECT_EQ(QSet<QString>(notices.begin(), notices.end()).size(), 3) << notices.join(" | ").toStdString();
}

TEST_F(Coordinator, WithoutSyntheticInputTheResultIsCopiedAndNeverCalledInserted)
{
    injector.available = false;
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QStringLiteral("no typing here"));
    clock.advance(1s);
    EXPECT_EQ(clipboard.text(), QStringLiteral("no typing here"));
    EXPECT_EQ(vm->statusMessage(), text("paste_unavailable_copied"));
    EXPECT_EQ(toasts, QStringList{text("paste_unavailable_copied")}) << "told wherever the user is";
    EXPECT_FALSE(vm->lastInjection().has_value());
}

TEST_F(Coordinator, AMainWindowDictationIsCopiedNeverPastedHoweverItStops)
{
    // Started by the hotkey or the window's button, stopped by either: only
    // where it started decides whether it is pasted. (That the window stays
    // to show it is the app delegate's, tested with the app's own windows.)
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
        const int postsBefore = injector.posts;
        if (row.startInWindow) {
            vm->toggleRecordingFromMainWindow();
            settleStart();
        } else {
            startFromHotkey();
        }
        ASSERT_TRUE(vm->state().isRecording());
        if (row.stopInWindow)
            vm->toggleRecordingFromMainWindow();
        else
            vm->stopRecording(); // what the toggle hotkey calls
        const QString words = QString::fromLatin1(row.name);
        answerRecognition(words);
        clock.advance(1s); // the target's reactivation and the paste
        EXPECT_TRUE(vm->state().isResult());
        EXPECT_EQ(injector.posts > postsBefore, !row.startInWindow);
        if (row.startInWindow) {
            EXPECT_EQ(clipboard.text(), words);
            EXPECT_EQ(vm->statusMessage(), text("copied"));
        }
    }
}

TEST_F(Coordinator, AFailedTranslationTheUserAskedForIsReported)
{
    settings->setTranslateToEnglish(true);
    settings->setRecognitionLanguage(RecognitionLanguage::russian);
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QStringLiteral("Привет"));
    clock.advance(1s);
    // The cloud engine first, then the local one, both failed.
    EXPECT_EQ(translations,
              (QList<TranslationEngineChoice>{TranslationEngineChoice::OpenAI, TranslationEngineChoice::Local}));
    EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("Привет")));
    // The paste's own notice follows; the failure stays visible as a toast.
    EXPECT_TRUE(toasts.contains(QStringLiteral("Translation failed, so the text was kept untranslated. engine down.")))
        << toasts.join(u'|').toStdString();
    EXPECT_EQ(lastEvent(QStringLiteral("Translation.Used"))->parameters.value("status"), "failed");
}

TEST_F(Coordinator, TranslationOnThisComputerWithoutAModelPastesUntranslatedAndNeverAsksTheCloud)
{
    settings->setTranslateToEnglish(true);
    settings->setAlwaysUseLocalTranslation(true);
    settings->setRecognitionLanguage(RecognitionLanguage::russian);
    openAITranslation = QStringLiteral("Hello from the cloud");
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QStringLiteral("Привет"));
    clock.advance(1s);
    EXPECT_EQ(translations, QList<TranslationEngineChoice>{TranslationEngineChoice::Local});
    EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("Привет")));
    EXPECT_EQ(injector.posts, 1);
    EXPECT_TRUE(toasts.contains(QStringLiteral("Translation failed, so the text was kept untranslated. engine down.")))
        << toasts.join(u'|').toStdString();
}

// The notice of a translation without its model gives the reason as a
// sentence of its own after the plain words, in the interface language: no
// reason in brackets with its own colon and full stop inside them.
TEST_F(Coordinator, TheNoticeOfATranslationWithoutItsModelGivesTheReasonAsASentenceOfItsOwn)
{
    settings->setTranslateToEnglish(true);
    settings->setAlwaysUseLocalTranslation(true);
    settings->setRecognitionLanguage(RecognitionLanguage::russian);
    const PromptTranslationError missing = PromptTranslationError::localModelNotInstalled(
        LocalTranslationModel::opusMtRuEn);
    localTranslationFailure = ServiceFailure{missing.localizedDescription(), QStringLiteral("PromptTranslationError"),
                                             false, missing.localizationKey(), missing.localizationArguments()};
    const std::pair<InterfaceLanguage, QString> rows[] = {
        {InterfaceLanguage::russian, QStringLiteral("Перевести не удалось, поэтому текст оставлен без перевода. Модель "
                                                    "локального перевода не установлена: русский → английский.")},
        {InterfaceLanguage::ukrainian,
         QStringLiteral("Не вдалося перекласти, тому текст залишено без перекладу. Модель "
                        "локального перекладу не встановлено: російська → англійська.")},
        {InterfaceLanguage::english, QStringLiteral("Translation failed, so the text was kept untranslated. Local "
                                                    "translation model is not installed: Russian → English.")},
    };
    for (const auto& [language, expected] : rows) {
        SCOPED_TRACE(rawValue(language).toStdString());
        settings->setInterfaceLanguage(language);
        toasts.clear();
        startFromHotkey();
        vm->stopRecording();
        answerRecognition(QStringLiteral("Привет"));
        clock.advance(1s);
        EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("Привет")));
        EXPECT_TRUE(toasts.contains(expected)) << toasts.join(u'|').toStdString();
        clock.advance(5s);
    }
}

TEST_F(Coordinator, ASuccessfulTranslationIsWhatGetsPasted)
{
    settings->setTranslateToEnglish(true);
    settings->setRecognitionLanguage(RecognitionLanguage::russian);
    localTranslation = QStringLiteral("Hello");
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QStringLiteral("Привет"));
    clock.advance(1s);
    EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("Привет"), QStringLiteral("Hello")));
    EXPECT_EQ(history->items().first().text, QStringLiteral("Hello"));
    EXPECT_EQ(vm->statusMessage(), text("inserted"));
}

struct AIRow {
    const char* name;
    const char* input;
    std::optional<const char*> answer;
    const char* kept;
};

class AIFix : public Coordinator, public ::testing::WithParamInterface<AIRow> {};

TEST_P(AIFix, AnAnswerReplacesTheTextOnlyWhenItKeepsItsSubstance)
{
    settings->setAutoAIFixAfterTranscription(true);
    if (GetParam().answer)
        aiAnswer = QString::fromUtf8(*GetParam().answer);
    startFromHotkey();
    vm->stopRecording();
    answerRecognition(QString::fromUtf8(GetParam().input));
    clock.advance(1s);
    EXPECT_EQ(aiRequests.size(), 1);
    EXPECT_FALSE(vm->isAIFixing());
    EXPECT_EQ(vm->state().original(), QString::fromUtf8(GetParam().kept));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AIFix,
    ::testing::Values(
        AIRow{"a_corrected_answer_is_used", "this are a sentence", "This is a sentence.", "This is a sentence."},
        AIRow{"a_failed_request_keeps_the_text", "this are a sentence", std::nullopt, "this are a sentence"},
        AIRow{"an_answer_cut_to_a_fraction_keeps_the_text",
              "First part of a long dictation about the release. Second part with many more details here.",
              "First part.",
              "First part of a long dictation about the release. Second part with many more details here."},
        AIRow{"an_empty_answer_keeps_the_text", "keep me as I am", "  ", "keep me as I am"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Coordinator, ClipboardInsertionsBecomeMarkersThatSurviveTheAIFixIntact)
{
    settings->setAutoAIFixAfterTranscription(true);
    settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
    startFromHotkey();
    clock.advance(2s);
    clipboard.external(QStringLiteral("  snippet  "));
    vm->insertClipboardDuringRecording();
    ASSERT_EQ(vm->projectFileMarkers().size(), 1);
    EXPECT_EQ(vm->projectFileMarkers().first().insertionText, QStringLiteral("\n\nsnippet\n\n"));
    EXPECT_DOUBLE_EQ(vm->projectFileMarkers().first().timeOffset, 2.0);
    EXPECT_EQ(vm->statusMessage(), text("clipboard_insertion_added"));
    EXPECT_EQ(sounds.played.last(), QStringLiteral("insertion-09"));
    ASSERT_TRUE(vm->insertionFeedbackEvent().has_value());
    EXPECT_EQ(vm->insertionFeedbackEvent()->preview, QStringLiteral("snippet"));

    // The switch for the insertion sound is honoured; the bubble still shows.
    settings->setInsertionFeedbackSoundEnabled(false);
    const int soundsBefore = int(sounds.played.size());
    const QUuid firstEvent = vm->insertionFeedbackEvent()->id;
    vm->insertClipboardDuringRecording();
    EXPECT_EQ(sounds.played.size(), soundsBefore);
    EXPECT_NE(vm->insertionFeedbackEvent()->id, firstEvent);

    clipboard.external(QString(20481, QLatin1Char('x')));
    vm->insertClipboardDuringRecording();
    EXPECT_EQ(vm->statusMessage(), text("clipboard_insertion_too_large"));
    clipboard.external(QString(20480, QLatin1Char('x')));
    vm->insertClipboardDuringRecording();
    EXPECT_EQ(vm->projectFileMarkers().size(), 3);
    EXPECT_EQ(lastEvent(QStringLiteral("ClipboardInsertion.Used"))->parameters.value("length_bucket"), "2000+");
}

TEST_F(Coordinator, TwoStatusMessagesOneSecondApartEachGetTheirFullTwoSeconds)
{
    vm->setStatusMessage(QStringLiteral("first"));
    clock.advance(1s);
    vm->setStatusMessage(QStringLiteral("second"));
    clock.advance(1500ms);
    EXPECT_EQ(vm->statusMessage(), QStringLiteral("second"));
    clock.advance(500ms);
    EXPECT_FALSE(vm->statusMessage().has_value());
}

TEST_F(Coordinator, ARecognitionErrorEndsIdleWithItsMessageAndKeepsTheRecordingForRetry)
{
    startFromHotkey();
    vm->stopRecording();
    pendingRecognitions.takeFirst()(
        TextOutcome::failed({QStringLiteral("Network error: 500"), QStringLiteral("network_error")}));
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("Network error: 500"));
    EXPECT_EQ(lastEvent(QStringLiteral("Dictation.Failed"))->parameters.value("error_type"), "network_error");
    EXPECT_TRUE(history->items().first().hasAudioFile());
    EXPECT_EQ(history->items().first().text, QString());
    EXPECT_FALSE(history->items().first().cancelled) << "a failure is not a cancellation";
}

// The main window is closed while a dictation started with the hotkey runs:
// its failure is also said in a toast, in the interface language, while a
// dictation from the main window's button leaves it to the window.
TEST_F(Coordinator, AHotkeyDictationsFailureIsToastedInTheInterfaceLanguage)
{
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    ServiceFailure serverError{QStringLiteral("OpenAI had a problem on its side (HTTP 500)."),
                               QStringLiteral("server_error"),
                               false,
                               QStringLiteral("transcription.error.server"),
                               {QStringLiteral("500")}};
    serverError.serviceDetail = QStringLiteral("Overloaded");
    const QString notice = QStringLiteral("Збій на боці OpenAI (HTTP\u00a0500). Спробуйте ще раз через хвилину.");
    const QString worded = notice + QStringLiteral(" Відповідь\u00a0OpenAI: «Overloaded»");

    // A server error, named so and told what to do in the interface
    // language; the service's own words only in the main window.
    startFromHotkey();
    vm->stopRecording();
    pendingRecognitions.takeFirst()(TextOutcome::failed(serverError));
    EXPECT_EQ(vm->errorMessage(), worded);
    EXPECT_EQ(host.toasts, QStringList{notice});
    EXPECT_EQ(lastEvent(QStringLiteral("Dictation.Failed"))->parameters.value("error_type"), "server_error");

    // The same failure of a dictation from the main window's button: no toast.
    host.toasts.clear();
    vm->toggleRecordingFromMainWindow();
    settleStart();
    vm->toggleRecordingFromMainWindow();
    pendingRecognitions.takeFirst()(TextOutcome::failed(serverError));
    EXPECT_EQ(vm->errorMessage(), worded);
    EXPECT_TRUE(host.toasts.isEmpty());

    // A take of pure silence is not dropped without a word.
    recorder.speech = 0.0;
    startFromHotkey();
    vm->stopRecording();
    EXPECT_TRUE(pendingRecognitions.isEmpty());
    EXPECT_EQ(host.toasts,
              QStringList{localizedString(QStringLiteral("no_speech_detected"), InterfaceLanguage::ukrainian)});

    // No sound server: the recording never starts, and the toast says why.
    host.toasts.clear();
    recorder.startFailure = RecorderStartFailure{false, QStringLiteral("no server"),
                                                 QStringLiteral("capture.error.sound_server_unavailable"),
                                                 QStringLiteral("Connection refused")};
    startFromHotkey();
    EXPECT_TRUE(vm->state().isIdle());
    ASSERT_TRUE(vm->errorMessage().has_value());
    EXPECT_TRUE(vm->errorMessage()->contains(QStringLiteral("Connection refused")));
    ASSERT_EQ(host.toasts.size(), 1);
    EXPECT_FALSE(host.toasts.first().isEmpty());
    EXPECT_TRUE(vm->errorMessage()->startsWith(host.toasts.first().chopped(1))) << host.toasts.first().toStdString();
}

TEST_F(Coordinator, ARefusedInputSaysTheServerOpensNoInputAndOnlyAlertsInTheAppsOwnWindow)
{
    // The sound server will not open an input: the message says so and what
    // to do. After a hotkey press it is a notice, so the application the user
    // is in keeps the focus; after the main window's button (the user is in
    // our window) the alert that leads to the sound settings comes up.
    struct Row {
        const char* sentence;
        bool fromHotkey;
        QStringList toasts;
        QStringList alerts;
    };
    const QString reason = text("permission.missing.input_refused");
    const Row rows[] = {
        {"a hotkey press gets a notice and no window", true, {reason}, {}},
        {"the main window's button gets the alert", false, {}, {reason}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        host.toasts.clear();
        host.microphoneAlerts.clear();
        recorder.permissionFailure = RecorderStartFailure{true, QStringLiteral("denied"), {}, {}};
        if (row.fromHotkey) {
            startFromHotkey();
        } else {
            vm->toggleRecordingFromMainWindow();
            settleStart();
        }
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_EQ(vm->errorMessage(), reason);
        EXPECT_FALSE(vm->isStartingRecording());
        EXPECT_EQ(host.toasts, row.toasts);
        EXPECT_EQ(host.microphoneAlerts, row.alerts);
    }
}

TEST_F(Coordinator, AMicrophoneThatWillNotOpenIsReportedInTheInterfaceLanguageWithTheSystemsDetail)
{
    struct Row {
        const char* sentence;
        InterfaceLanguage language;
        QString detail;
        QString expected;
    };
    const Row rows[] = {
        {"a Russian screen reads Russian with the detail in brackets", InterfaceLanguage::russian,
         QStringLiteral("Access denied"), QStringLiteral("Не удалось открыть микрофон (Access denied).")},
        {"a Ukrainian screen reads Ukrainian", InterfaceLanguage::ukrainian, QStringLiteral("No such entity"),
         QStringLiteral("Не вдалося відкрити мікрофон (No such entity).")},
        {"without a detail the empty brackets are left out", InterfaceLanguage::english, QString(),
         QStringLiteral("The microphone could not be opened.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        settings->setInterfaceLanguage(row.language);
        recorder.startFailure = RecorderStartFailure{false, QStringLiteral("The microphone could not be opened"),
                                                     QStringLiteral("capture.error.capture_failed"), row.detail};
        startFromHotkey();
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_EQ(vm->errorMessage(), row.expected);
        EXPECT_TRUE(host.microphoneAlerts.isEmpty()) << "only a refusal asks for the settings";
    }
}

TEST_F(Coordinator, ARecorderErrorDuringRecognitionIsShownInTheInterfaceLanguage)
{
    struct Row {
        const char* sentence;
        InterfaceLanguage language;
        ServiceFailure failure;
        QString expected;
    };
    const Row rows[] = {
        {"a lost microphone on a Russian screen, with the app's own detail in Russian", InterfaceLanguage::russian,
         ServiceFailure::withDetail(QStringLiteral("Recording stopped because the microphone went away"),
                                    QStringLiteral("audio_recorder_error"),
                                    QStringLiteral("capture.error.capture_interrupted"), CaptureReasons::serverTimeout),
         QStringLiteral("Микрофон отключился во время записи; записанное до этого сохранено (звуковой сервер не "
                        "ответил вовремя).")},
        {"a server's own reason is kept as it came", InterfaceLanguage::ukrainian,
         ServiceFailure::withDetail(QStringLiteral("The sound server is not running: Connection refused"),
                                    QStringLiteral("audio_recorder_error"),
                                    QStringLiteral("capture.error.sound_server_unavailable"),
                                    QStringLiteral("Connection refused")),
         QStringLiteral("Звуковий сервер не запущено, тому мікрофон недоступний (Connection refused).")},
        {"an unexpected error without a detail", InterfaceLanguage::russian,
         ServiceFailure::withDetail(QStringLiteral("Unexpected error"), QStringLiteral("unknown"),
                                    QStringLiteral("dictation.error.unexpected"), QString()),
         QStringLiteral("Произошла непредвиденная ошибка.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        settings->setInterfaceLanguage(row.language);
        startFromHotkey();
        vm->stopRecording();
        pendingRecognitions.takeFirst()(TextOutcome::failed(row.failure));
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_EQ(vm->errorMessage(), row.expected);
    }
}

TEST_F(Coordinator, TheDeveloperLogWindowComesUpForEachRecognitionOnlyInDeveloperMode)
{
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer mode" : "normal mode");
        settings->setDeveloperModeEnabled(developer);
        host.developerLogPanelShown = 0;
        startFromHotkey();
        vm->stopRecording();
        EXPECT_EQ(host.developerLogPanelShown, developer ? 1 : 0);
        answerRecognition(QStringLiteral("hello"));
        clock.advance(1s);
        QCoreApplication::processEvents();
        vm->resetToIdle();
    }
}

TEST_F(Coordinator, APressChecksAndRecordsTheMicrophoneChosenInTheSettings)
{
    settings->setSelectedMicrophoneUID(QStringLiteral("usb_mic"));
    startFromHotkey();
    EXPECT_EQ(recorder.checkedWith, QStringLiteral("usb_mic"));
    EXPECT_EQ(recorder.startedWith, QStringLiteral("usb_mic"));
}

TEST_F(Coordinator, TheSilenceThresholdIsClampedForTheRecorder)
{
    settings->setSilenceThreshold(0.2);
    startFromHotkey();
    EXPECT_FLOAT_EQ(recorder.silenceThreshold(), 0.05f);
}

// --- A recording whose input goes away --------------------------------------

namespace {

// The coordinator's hotkey recording as the app's wiring shows it to the
// watchers; it counts the watchers' stops.
class WatchedCoordinator final : public WatchedRecording {
public:
    explicit WatchedCoordinator(std::unique_ptr<DictationCoordinator>& vm) : m_vm(vm) {}
    bool isRecording() const override { return m_vm && m_vm->state().isRecording(); }
    void stopRecording() override
    {
        ++stops;
        m_vm->stopRecording();
    }
    QDateTime lastVoiceActivityAt() const override { return {}; }
    QDateTime recordingStartedAt() const override { return startedAt; }
    void markVoiceActivity(const QDateTime&) override {}
    int silenceTimeoutSeconds() const override { return 10; }
    InterfaceLanguage interfaceLanguage() const override { return InterfaceLanguage::english; }

    QDateTime startedAt;
    int stops = 0;

private:
    std::unique_ptr<DictationCoordinator>& m_vm;
};

// The coordinator with the app's silence and one-hour watchers and their
// question to go on.
class Interruption : public Coordinator {
protected:
    Interruption()
    {
        watchers = &recordingWatchers;
        makeCoordinator();
    }
    ~Interruption() override { vm.reset(); } // it holds on to the watchers

    // What a dictation left behind, once its text (if any) was recognised
    // and delivered.
    struct Outcome {
        TranscriptionState state;
        QStringList toasts;
        QStringList sounds;
        QStringList events;
        qsizetype historyItems = 0;
        qsizetype recordingsOnDisk = 0;
        int pastes = 0;
        QString clipboard;
        bool recorderRecording = false;
        bool operator==(const Outcome&) const = default;
    };
    friend void PrintTo(const Outcome& outcome, std::ostream* out)
    {
        *out << "state " << outcome.state.original().toStdString() << (outcome.state.isIdle() ? " (idle)" : "")
             << ", toasts [" << outcome.toasts.join(" | ").toStdString() << "], sounds ["
             << outcome.sounds.join(' ').toStdString() << "], events [" << outcome.events.join(' ').toStdString()
             << "], " << outcome.historyItems << " history items, " << outcome.recordingsOnDisk << " recordings, "
             << outcome.pastes << " pastes, clipboard \"" << outcome.clipboard.toStdString() << "\", recording "
             << outcome.recorderRecording;
    }

    Outcome finish()
    {
        if (!pendingRecognitions.isEmpty())
            answerRecognition(QStringLiteral("Said before the cut."));
        clock.advance(3s); // the paste's waits, the clipboard's return
        return Outcome{vm->state(),
                       toasts,
                       sounds.played,
                       eventNames(),
                       history->items().size(),
                       QDir(folder).entryList(QDir::Files).size(),
                       injector.posts,
                       clipboard.text(),
                       recorder.recording};
    }

    void clean()
    {
        vm->resetToIdle();
        clock.advance(3s);
        history->clearAll();
        for (const QString& file : QDir(folder).entryList(QDir::Files))
            QFile::remove(QDir(folder).filePath(file));
        toasts.clear();
        sounds.played.clear();
        events.clear();
        pendingRecognitions.clear();
        injector.posts = 0;
        clipboard.external(QStringLiteral("user clipboard"));
    }

    ContinueDictationPrompt prompt{clock};
    WatchedCoordinator watched{vm};
    RecordingWatchers recordingWatchers{clock, prompt, watched};
};

} // namespace

// However a recording ends, the input going away ends it exactly as the
// user's stop would, only with a notice first that says why.
TEST_F(Interruption, AnInterruptedRecordingEndsAsTheUsersStopWouldWithTheReasonToldFirst)
{
    struct Row {
        const char* name;
        bool fromMainWindow;
        double speech;
        bool clipboardMarker;
    };
    const Row rows[] = {
        {"a hotkey take with speech is recognised and pasted", false, 2.0, false},
        {"a hotkey take too short is told to have no speech", false, 0.1, false},
        {"a hotkey take of a clipboard marker alone pastes the marker", false, 0.0, true},
        {"a take from the main window is recognised and copied", true, 2.0, false},
        {"a silent take from the main window ends idle", true, 0.1, false},
    };
    const QString notice = text("recording_interrupted");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<Outcome> byTheUser;
        for (const bool interrupted : {false, true}) {
            SCOPED_TRACE(interrupted ? "interrupted" : "stopped by the user");
            ASSERT_NO_FATAL_FAILURE(clean());
            recorder.speech = row.speech;
            if (row.fromMainWindow)
                vm->toggleRecordingFromMainWindow();
            else
                vm->startRecordingFromHotkey(target);
            ASSERT_NO_FATAL_FAILURE(settleStart());
            ASSERT_TRUE(vm->state().isRecording());
            clock.advance(1s);
            if (row.clipboardMarker) {
                clipboard.external(QStringLiteral("snippet"));
                vm->insertClipboardDuringRecording();
            }
            if (interrupted) {
                recorder.interrupt();
                EXPECT_FALSE(recorder.recording) << "the recording ends at once, not later";
                EXPECT_FALSE(vm->state().isRecording());
            } else {
                vm->stopRecording();
            }
            Outcome outcome = finish();
            if (!interrupted) {
                byTheUser = outcome;
                continue;
            }
            ASSERT_FALSE(outcome.toasts.isEmpty());
            EXPECT_EQ(outcome.toasts.takeFirst(), notice) << "the reason comes first";
            EXPECT_EQ(outcome, *byTheUser);
        }
    }
}

TEST_F(Interruption, TheNoticeIsInTheInterfaceLanguage)
{
    QStringList notices;
    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        SCOPED_TRACE(static_cast<int>(language));
        ASSERT_NO_FATAL_FAILURE(clean());
        settings->setInterfaceLanguage(language);
        ASSERT_NO_FATAL_FAILURE(startFromHotkey());
        recorder.interrupt();
        ASSERT_FALSE(toasts.isEmpty());
        EXPECT_EQ(toasts.first(), localizedString(QStringLiteral("recording_interrupted"), language));
        notices << toasts.first();
    }
    EXPECT_EQ(QSet<QString>(notices.begin(), notices.end()).size(), 3) << notices.join(" | ").toStdString();
}

// The question whether to go on is open when the input goes: it closes, and
// the recording is stopped once, by the interruption, not again by the
// question's answer.
TEST_F(Interruption, WhileTheQuestionToGoOnIsOpenItClosesAndTheRecordingStopsOnce)
{
    ASSERT_NO_FATAL_FAILURE(startFromHotkey());
    watched.startedAt = clock.now();
    clock.advance(11s);
    ASSERT_TRUE(prompt.isOpen()) << "ten seconds of silence ask whether to go on";

    recorder.interrupt();
    EXPECT_FALSE(prompt.isOpen());
    EXPECT_TRUE(vm->state().isTranscribing());
    EXPECT_EQ(toasts, QStringList{text("recording_interrupted")});
    clock.advance(30s); // past the question's countdown
    EXPECT_EQ(watched.stops, 0);
    EXPECT_EQ(sounds.played.count(QStringLiteral("Tink")), 1);
    EXPECT_EQ(recognitions.size(), 1);
    answerRecognition(QStringLiteral("Said before the cut."));
    clock.advance(3s);
    EXPECT_EQ(vm->state(), TranscriptionState::result(QStringLiteral("Said before the cut.")));
    EXPECT_EQ(injector.posts, 1);
}

// Only a running recording is ended and told: a report that comes while a
// press still waits for its start, or after the recording already ended,
// changes nothing.
TEST_F(Interruption, AReportWithoutARunningRecordingChangesNothing)
{
    struct Row {
        const char* name;
        std::function<void()> before;
        std::function<void()> expectUnchanged;
    };
    const Row rows[] = {
        {"while a press waits for its start",
         [&] {
             recorder.holdStart = true;
             vm->startRecordingFromHotkey(target);
             ASSERT_NO_FATAL_FAILURE(settleStart());
             ASSERT_TRUE(vm->isStartingRecording());
         },
         [&] {
             EXPECT_TRUE(vm->isStartingRecording()) << "the press is not taken back";
             // The start answered: the recording runs, and its own loss ends it.
             recorder.heldStart(std::nullopt);
             ASSERT_TRUE(vm->state().isRecording());
             recorder.holdStart = false;
             recorder.interrupt();
             EXPECT_TRUE(vm->state().isTranscribing());
             EXPECT_EQ(toasts, QStringList{text("recording_interrupted")});
         }},
        {"after the user's stop, during recognition",
         [&] {
             ASSERT_NO_FATAL_FAILURE(startFromHotkey());
             vm->stopRecording();
         },
         [&] {
             EXPECT_TRUE(vm->state().isTranscribing());
             EXPECT_EQ(recognitions.size(), 1);
             EXPECT_EQ(history->items().size(), 1);
             EXPECT_EQ(sounds.played.count(QStringLiteral("Tink")), 1) << "stopped once";
         }},
        {"after a cancel",
         [&] {
             ASSERT_NO_FATAL_FAILURE(startFromHotkey());
             vm->cancelRecording();
         },
         [&] { EXPECT_TRUE(vm->state().isIdle()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(clean());
        recognitions.clear();
        ASSERT_NO_FATAL_FAILURE(row.before());
        const QStringList toastsBefore = toasts;
        recorder.interrupt();
        EXPECT_EQ(toasts, toastsBefore) << "nothing is told";
        ASSERT_NO_FATAL_FAILURE(row.expectUnchanged());
    }
}

// --- A clipboard snippet still being read at the stop ------------------------

// However the recording is stopped, a snippet pressed just before is waited
// for and ends up in the result: the snippet alone as a marker-only take, or
// as a marker of the recognised take.
TEST_F(Interruption, ASnippetStillBeingReadAtTheStopIsWaitedForHoweverTheRecordingStops)
{
    struct Row {
        const char* name;
        double speech;
        std::function<void()> stop;
    };
    const Row rows[] = {
        {"the dictation hotkey's stop of a snippet alone", 0.0, [&] { vm->stopRecording(); }},
        {"the dictation hotkey's stop of a take with speech", 2.0, [&] { vm->stopRecording(); }},
        {"the silence watcher's stop", 0.0,
         [&] {
             clock.advance(11s);
             ASSERT_TRUE(prompt.isOpen());
             // Nobody answers the question: the watcher stops the recording
             // when its countdown ends, and the clock stops there too.
             for (int step = 0; step < 200 && watched.stops == 0; ++step)
                 clock.advance(100ms);
             EXPECT_EQ(watched.stops, 1);
         }},
        {"the input going away", 0.0, [&] { recorder.interrupt(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(clean());
        recognitions.clear();
        recorder.speech = row.speech;
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        ASSERT_NO_FATAL_FAILURE(startFromHotkey());
        watched.startedAt = clock.now();
        clipboard.external(QStringLiteral("the snippet"));
        clipboard.holdReads = true; // the owner takes its time
        vm->insertClipboardDuringRecording();
        ASSERT_NO_FATAL_FAILURE(row.stop());
        EXPECT_FALSE(recorder.recording);
        EXPECT_TRUE(vm->state().isTranscribing()) << "the stop waits for the snippet";
        clock.advance(RecordingInsertions::kSnippetWait - 100ms);
        EXPECT_TRUE(history->items().isEmpty());
        EXPECT_TRUE(recognitions.isEmpty());

        // The snippet comes (and the copy of the user's clipboard for the paste).
        clipboard.holdReads = false;
        for (const auto& hand : std::exchange(clipboard.heldReads, {}))
            hand();
        ASSERT_EQ(history->items().size(), 1);
        const auto markers = history->items().first().projectFileMarkers;
        ASSERT_EQ(markers.size(), 1);
        EXPECT_EQ(markers.first().insertionText, QStringLiteral("\n\nthe snippet\n\n"));
        const Outcome outcome = finish();
        if (row.speech == 0.0) {
            EXPECT_EQ(outcome.state, TranscriptionState::result(QStringLiteral("the snippet")));
        }
        EXPECT_FALSE(outcome.toasts.contains(text("clipboard_insertion_not_answered")));
    }
}

// An owner that never gives the snippet: the stop goes on once its bound has
// passed, without the snippet, and says so by name; never that the
// clipboard was empty.
TEST_F(Interruption, ASnippetThatNeverComesIsToldByNameOnceTheStopsBoundHasPassed)
{
    for (const double speech : {0.0, 2.0}) {
        SCOPED_TRACE(speech);
        ASSERT_NO_FATAL_FAILURE(clean());
        recognitions.clear();
        clipboard.stoppedReads = 0;
        recorder.speech = speech;
        settings->setAutoPasteEnabled(false); // only the snippet's read is held
        ASSERT_NO_FATAL_FAILURE(startFromHotkey());
        clipboard.holdReads = true;
        vm->insertClipboardDuringRecording();
        vm->stopRecording();
        clock.advance(RecordingInsertions::kSnippetWait - 1ms);
        EXPECT_TRUE(vm->state().isTranscribing());
        EXPECT_TRUE(recognitions.isEmpty());
        clock.advance(1ms);
        EXPECT_EQ(clipboard.stoppedReads, 1) << "the owner is asked for nothing more";
        EXPECT_EQ(toasts.value(0), text("clipboard_insertion_not_answered"));
        EXPECT_FALSE(toasts.contains(text("clipboard_insertion_empty")));
        if (speech > 0) {
            ASSERT_EQ(recognitions.size(), 1);
            EXPECT_TRUE(history->items().first().projectFileMarkers.isEmpty());
        } else {
            EXPECT_TRUE(vm->state().isIdle());
            EXPECT_EQ(toasts, (QStringList{text("clipboard_insertion_not_answered"), text("no_speech_detected")}));
        }
        // An answer after the bound changes nothing.
        clipboard.holdReads = false;
        for (const auto& hand : std::exchange(clipboard.heldReads, {}))
            hand();
        EXPECT_EQ(toasts.count(text("clipboard_insertion_not_answered")), 1);
        settings->setAutoPasteEnabled(true);
    }
}

// A cancel waits for no snippet: Escape during the recording, the main
// window's Cancel or a reset while the stop waits, and the app's quit end
// the reads at once, and nothing of them comes later.
TEST_F(Interruption, ACancelOrAQuitWaitsForNoSnippet)
{
    struct Row {
        const char* name;
        double speech;
        bool stopFirst;
        std::function<void()> cancel;
        qsizetype historyItems; // a take with speech is kept, marked cancelled
    };
    const Row rows[] = {
        {"Escape during the recording", 2.0, false, [&] { vm->cancelRecording(); }, 1},
        {"Escape during a silent recording", 0.0, false, [&] { vm->cancelRecording(); }, 0},
        {"the main window's Cancel while the stop waits", 2.0, true, [&] { vm->cancelTranscription(); }, 1},
        {"the main window's Cancel while a silent stop waits", 0.0, true, [&] { vm->cancelTranscription(); }, 0},
        {"a reset while the stop waits", 2.0, true, [&] { vm->resetToIdle(); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(clean());
        recognitions.clear();
        clipboard.stoppedReads = 0;
        recorder.speech = row.speech;
        settings->setAutoPasteEnabled(false);
        ASSERT_NO_FATAL_FAILURE(startFromHotkey());
        clipboard.holdReads = true;
        vm->insertClipboardDuringRecording();
        if (row.stopFirst) {
            vm->stopRecording();
            ASSERT_TRUE(vm->state().isTranscribing());
        }
        row.cancel();
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_EQ(clipboard.stoppedReads, 1);
        EXPECT_EQ(history->items().size(), row.historyItems);
        if (row.historyItems > 0) {
            EXPECT_TRUE(history->items().first().cancelled);
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), row.historyItems);
        clipboard.holdReads = false;
        for (const auto& hand : std::exchange(clipboard.heldReads, {}))
            hand();
        clock.advance(RecordingInsertions::kSnippetWait);
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_TRUE(recognitions.isEmpty());
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
        settings->setAutoPasteEnabled(true);
    }

    // The quit while the stop waits: the coordinator goes with the read.
    ASSERT_NO_FATAL_FAILURE(clean());
    clipboard.stoppedReads = 0;
    recorder.speech = 0.0;
    settings->setAutoPasteEnabled(false);
    ASSERT_NO_FATAL_FAILURE(startFromHotkey());
    clipboard.holdReads = true;
    vm->insertClipboardDuringRecording();
    vm->stopRecording();
    vm.reset();
    EXPECT_EQ(clipboard.stoppedReads, 1);
    for (const auto& hand : std::exchange(clipboard.heldReads, {}))
        hand();
    clock.advance(RecordingInsertions::kSnippetWait);
    EXPECT_TRUE(history->items().isEmpty());
}
