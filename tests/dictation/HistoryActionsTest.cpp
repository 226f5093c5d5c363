// SPDX-License-Identifier: MIT
// Retry and AI fix of history items, with the recognition and the AI fix
// answered by the test.
#include "dictation/HistoryActions.h"

#include "capture/WavFormat.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationCoordinator.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "processing/TranscriptionFilterFile.h"
#include "processing/TranscriptionFilterStore.h"
#include "support/DictationFakes.h"
#include "support/FakeDictationHost.h"
#include "support/FakeDictationServices.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

class History : public ::testing::Test {
protected:
    History()
    {
        QFile::remove(AppPaths::settingsFilePath());
        QFile::remove(TranscriptionHistoryStore::filePath(QStringLiteral("historyActionsHistory")));
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        openAIKey.migrateLegacyKey();
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setRecognitionLanguage(RecognitionLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        settings->setAutoCopyResult(true);
        settings->setTranslateToEnglish(false);
        settings->setShowCorrectionCost(false);
        storeKey(QStringLiteral("sk-test-key-1234567890"));
        TranscriptionFilterFile::writeAtomically(
            TranscriptionFilterStore::fileURL(),
            {TranscriptionExclusionRule{QStringLiteral("Subscribe to the channel"),
                                        TranscriptionExclusionMatchMode::fullMatchOnly,
                                        TranscriptionExclusionAction::cancelResult}},
            nullptr);
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("historyActionsHistory"));
        services.onHasOpenAIKey = [this] { return openAIKey.hasUsableKey(); };
        services.onRecognize = [this](TranscriptionEngine, const QString&, const std::optional<QString>&,
                                      const std::optional<QString>&, TextCompletion done) -> CancelRequest {
            pending.append(done);
            return {};
        };
        services.onIsLocalModelInstalled = [](bool) { return false; };
        services.onAIFix = [this](const QString& text, RecognitionLanguage, TextCompletion done) {
            aiRequests << text;
            done(aiAnswer ? TextOutcome::success(*aiAnswer) : TextOutcome::failed(aiFailure));
        };
        services.onIsAcceptableCorrection = [](const QString&, const QString&, RecognitionLanguage) { return true; };
        DictationCoordinatorParts parts{*settings, recorder, services, *history, clipboard,
                                        injector,  windows,  clock,    host,     permissions};
        vm = std::make_unique<DictationCoordinator>(parts);
        actions = std::make_unique<HistoryActions>(vm->context(),
                                                   HistoryActions::Tools{*settings, vm->chain(), vm->analytics(),
                                                                         *history, services});
    }

    void storeKey(const QString& key)
    {
        bool done = false;
        openAIKey.setKey(key, [&](auto) { done = true; });
        test::waitUntil([&] { return done; });
    }

    // A history item with a real recording of `seconds` of silence.
    TranscriptionHistoryItem itemWithAudio(const QString& text = {}, const ProjectFileMarkers& markers = {},
                                           double seconds = 1.0)
    {
        const QString path = recordings.path() + QStringLiteral("/item-%1.wav").arg(++count);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const auto bytes = static_cast<std::uint32_t>(seconds * 16000) * 2;
        file.write(WavFormat::header(16000, 1, bytes));
        file.write(QByteArray(bytes, '\0'));
        file.close();
        return *history->add(text, text, RecognitionLanguage::english, QUrl::fromLocalFile(path), markers, 50);
    }

    void answer(const QString& text) { pending.takeFirst()(TextOutcome::success(text)); }
    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
    }

    QTemporaryDir recordings;
    int count = 0;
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
    QList<TextCompletion> pending;
    std::optional<QString> aiAnswer;
    // What a failed AI fix says; by default an answer without a usable text.
    ServiceFailure aiFailure{QStringLiteral("OpenAI returned an empty response."), QStringLiteral("CorrectionError")};
    QStringList aiRequests;
    QStringList& toasts = host.toasts;
    // Declared before the coordinator, which holds on to it.
    test::FakeDictationServices services;
    std::unique_ptr<DictationCoordinator> vm;
    std::unique_ptr<HistoryActions> actions;
};

} // namespace

TEST_F(History, ARetryGivesAnEmptyItemItsTextsShowsAndCopiesIt)
{
    const auto item = itemWithAudio();
    QSignalSpy shown(actions.get(), &HistoryActions::showPanelRequested);
    actions->retryTranscription(item);
    EXPECT_EQ(vm->statusMessage(), text("transcribing"));
    ASSERT_EQ(pending.size(), 1);
    answer(QStringLiteral("hello there"));
    const auto updated = *history->item(item.id);
    EXPECT_EQ(updated.rawText, QStringLiteral("hello there"));
    EXPECT_EQ(updated.text, QStringLiteral("hello there"));
    EXPECT_TRUE(updated.hasAudioFile());
    ASSERT_TRUE(vm->state().isResult());
    EXPECT_EQ(vm->state().original(), QStringLiteral("hello there"));
    EXPECT_EQ(vm->currentHistoryItemID(), item.id);
    EXPECT_EQ(clipboard.text(), QStringLiteral("hello there"));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(vm->statusMessage(), text("transcription_updated"));
    EXPECT_FALSE(actions->isRetrying(item.id));
}

TEST_F(History, ARetryThatRecognisesNothingOrOnlyRejectedTextSaysNoSpeechAndKeepsNothing)
{
    for (const QString& recognised : {QString(), QStringLiteral("Subscribe to the channel")}) {
        const auto item = itemWithAudio(QStringLiteral("old text"));
        clipboard.external(QStringLiteral("user clipboard"));
        QSignalSpy shown(actions.get(), &HistoryActions::showPanelRequested);
        actions->retryTranscription(item);
        answer(recognised);
        const auto updated = *history->item(item.id);
        EXPECT_EQ(updated.text, QString()) << recognised.toStdString();
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_EQ(vm->statusMessage(), text("no_speech_detected"));
        EXPECT_EQ(shown.count(), 0);
        EXPECT_EQ(clipboard.text(), QStringLiteral("user clipboard"));
    }
}

TEST_F(History, ARecognitionErrorIsToldOnTheItemInTheMainWindowAndAsANoticeAndChangesNothingElse)
{
    const auto item = itemWithAudio(QStringLiteral("old text"));
    actions->retryTranscription(item);
    ServiceFailure refused{QStringLiteral("OpenAI did not accept the API key (HTTP 401)."),
                           QStringLiteral("network_error"),
                           false,
                           QStringLiteral("transcription.error.key_refused"),
                           {QStringLiteral("401")}};
    refused.serviceDetail = QStringLiteral("Incorrect API key provided.");
    refused.remedy = FailureRemedy::checkOpenAIKey;
    pending.takeFirst()(TextOutcome::failed(refused));
    const QString notice = refused.text(InterfaceLanguage::english);
    EXPECT_EQ(vm->statusMessage(), notice);
    EXPECT_EQ(vm->errorMessage(), refused.message(InterfaceLanguage::english)) << "in place of any older message";
    EXPECT_EQ(vm->errorRemedy(), FailureRemedy::checkOpenAIKey);
    EXPECT_EQ(toasts, QStringList{notice});
    EXPECT_EQ(actions->retryFailure(item.id), notice);
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    EXPECT_EQ(actions->retryFailure(item.id), refused.text(InterfaceLanguage::ukrainian))
        << "told in the language the list is shown in";
    settings->setInterfaceLanguage(InterfaceLanguage::english);
    EXPECT_EQ(history->item(item.id)->text, QStringLiteral("old text"));
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_FALSE(actions->isRetrying(item.id));

    // The next retry starts without the failure; its text replaces the message.
    actions->retryTranscription(item);
    EXPECT_FALSE(actions->retryFailure(item.id).has_value());
    answer(QStringLiteral("new text"));
    EXPECT_FALSE(vm->errorMessage().has_value());
    EXPECT_EQ(vm->errorRemedy(), FailureRemedy::none);

    // A retry whose request was given up is no failure to tell.
    toasts.clear();
    actions->retryTranscription(item);
    pending.takeFirst()(TextOutcome::failed(ServiceFailure::cancellation()));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(actions->retryFailure(item.id).has_value());
}

TEST_F(History, ItemsWithoutTheirRecordingAreNotRetriedAndOneItemRetriesOnceAtATime)
{
    auto item = itemWithAudio();
    QFile::remove(item.audioFileURL->toLocalFile());
    actions->retryTranscription(item);
    item.audioFileURL.reset();
    actions->retryTranscription(item);
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_FALSE(vm->statusMessage().has_value());

    const auto other = itemWithAudio();
    actions->retryTranscription(other);
    actions->retryTranscription(other);
    EXPECT_EQ(pending.size(), 1);
    answer(QStringLiteral("once"));
    actions->retryTranscription(other); // finished: may run again
    EXPECT_EQ(pending.size(), 1);
}

// The main window keeps a retried result busy until the retry says it has
// ended; every outcome must say so exactly once.
TEST_F(History, EveryRetryTellsItsCallerOnceThatItHasEnded)
{
    struct Row {
        const char* name;
        std::function<void(const TranscriptionHistoryItem&)> end; // after the retry was asked for
        bool endsAtOnce;
    };
    const QList<Row> rows{
        {"a recognised text", [this](const TranscriptionHistoryItem&) { answer(QStringLiteral("hello")); }, false},
        {"nothing recognised", [this](const TranscriptionHistoryItem&) { answer(QString()); }, false},
        {"a recognition error",
         [this](const TranscriptionHistoryItem&) {
             pending.takeFirst()(
                 TextOutcome::failed({QStringLiteral("Network error: 502"), QStringLiteral("network_error")}));
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto item = itemWithAudio();
        int ended = 0;
        bool stillRetryingWhenTold = true;
        actions->retryTranscription(item, [&] {
            ++ended;
            stillRetryingWhenTold = actions->isRetrying(item.id);
        });
        EXPECT_EQ(ended, 0);
        row.end(item);
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(stillRetryingWhenTold);
    }

    // A retry that never starts ends at once.
    auto gone = itemWithAudio();
    QFile::remove(gone.audioFileURL->toLocalFile());
    int ended = 0;
    actions->retryTranscription(gone, [&] { ++ended; });
    EXPECT_EQ(ended, 1);

    // A second request for an item being retried ends with the running retry.
    const auto item = itemWithAudio();
    int first = 0;
    int second = 0;
    actions->retryTranscription(item, [&] { ++first; });
    actions->retryTranscription(item, [&] { ++second; });
    EXPECT_EQ(pending.size(), 1);
    EXPECT_EQ(first + second, 0);
    answer(QStringLiteral("once"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(History, ARetryWithoutAUsableEngineSaysWhyAndEndsAtOnce)

{
    // An earlier retry failed for another reason.
    const auto item = itemWithAudio();
    actions->retryTranscription(item);
    pending.takeFirst()(TextOutcome::failed({QStringLiteral("timeout"), QStringLiteral("network_error"), false,
                                             QStringLiteral("transcription.error.timeout")}));
    ASSERT_TRUE(actions->retryFailure(item.id).has_value());
    toasts.clear();

    storeKey(QString());
    int ended = 0;
    actions->retryTranscription(item, [&] { ++ended; });
    EXPECT_FALSE(actions->retryFailure(item.id).has_value()) << "the older reason no longer stands";
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_EQ(vm->statusMessage(), text("openai_key_required"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first(), text("openai_key_required")) << "the toast shows the whole text";
}

TEST_F(History, ARetryThatEndsDuringADictationLeavesTheDictationsState)
{
    const auto item = itemWithAudio();
    actions->retryTranscription(item);
    vm->startRecordingFromHotkey(std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_TRUE(vm->state().isRecording());
    answer(QStringLiteral("late text"));
    EXPECT_TRUE(vm->state().isRecording());
    EXPECT_EQ(history->item(item.id)->text, QStringLiteral("late text"));
}

TEST_F(History, ARetryOfAMarkedRecordingRecognisesEachSliceAndPutsTheMarkersBack)
{
    const ProjectFileMarkers markers{{QUuid::createUuid(), DictationInsertionMarkerKind::ProjectFile,
                                      QStringLiteral("src/app.cpp"), QStringLiteral("app.cpp"),
                                      QStringLiteral("src/app.cpp"), 2.0}};
    const auto item = itemWithAudio(QString(), markers, 4.0);
    actions->retryTranscription(item);
    ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 1; }));
    answer(QStringLiteral("open"));
    ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 1; }));
    answer(QStringLiteral("and fix it"));
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isResult(); }));
    EXPECT_EQ(history->item(item.id)->text, QStringLiteral("open src/app.cpp and fix it"));
}

TEST_F(History, TheAIFixReplacesOnlyTheTextAndTellsTheCost)
{
    settings->setShowCorrectionCost(true);
    const auto item = *history->add(QStringLiteral("raw words"), QStringLiteral("  "), RecognitionLanguage::english,
                                    std::nullopt, {}, 50);
    aiAnswer = QStringLiteral("Raw words.");
    QSignalSpy shown(actions.get(), &HistoryActions::showPanelRequested);
    actions->improveTranscription(*history->item(item.id));
    EXPECT_EQ(aiRequests, QStringList{QStringLiteral("raw words")});
    EXPECT_EQ(history->item(item.id)->text, QStringLiteral("Raw words."));
    EXPECT_EQ(history->item(item.id)->rawText, QStringLiteral("raw words"));
    EXPECT_EQ(vm->state().original(), QStringLiteral("Raw words."));
    EXPECT_EQ(shown.count(), 1);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(text("fixed_by_ai") + QStringLiteral(" (~$")));
    EXPECT_LE(toasts.first().size(), 60);
    EXPECT_FALSE(vm->isAIFixing());
}

TEST_F(History, TheAIFixSaysWhenThereIsNothingToDo)
{
    struct Row {
        const char* name;
        QString text;
        std::optional<QString> answer;
        bool key;
        const char* toast;
    };
    const std::vector<Row> rows{
        {"no key says so and where to add it", QStringLiteral("words"), QStringLiteral("Words."), false,
         "ai_correction_key_required"},
        {"blank item", QStringLiteral(" \n"), QStringLiteral("x"), true, "nothing_to_fix"},
        {"failed request", QStringLiteral("words"), std::nullopt, true, nullptr},
        {"same text back", QStringLiteral("words"), QStringLiteral("words"), true, "looks_correct_already"},
    };
    for (const Row& row : rows) {
        storeKey(row.key ? QStringLiteral("sk-test-key-1234567890") : QString());
        const auto item = *history->add(row.text, row.text, RecognitionLanguage::english,
                                        QUrl::fromLocalFile(recordings.path() + QStringLiteral("/x.wav")), {}, 50);
        aiAnswer = row.answer;
        toasts.clear();
        actions->improveTranscription(*history->item(item.id));
        // A failure with no cause to name says only that the fix failed,
        // not that the feature is unavailable.
        const QString expected = row.toast ? text(row.toast)
                                           : QStringLiteral("The text could not be corrected with AI.");
        EXPECT_EQ(toasts, QStringList{expected}) << row.name;
        EXPECT_EQ(history->item(item.id)->text, row.text.trimmed()) << row.name;
        EXPECT_FALSE(vm->isAIFixing()) << row.name;
    }
}

// An AI fix whose request failed says why, as a dictation's notice says it:
// the transport's sentence (OpenAI as the peer) or OpenAI's refusal, in the
// interface language, never "unavailable".
TEST_F(History, TheAIFixThatFailsSaysWhy)
{
    struct Row {
        const char* name;
        QString key;
        QStringList arguments;
        QString english;
        QString russian;
    };
    const std::vector<Row> rows{
        {"a time-out",
         QStringLiteral("transcription.error.timeout"),
         {},
         QStringLiteral("The text could not be corrected with AI. OpenAI did not answer in time. Check the connection "
                        "and try again."),
         QStringLiteral("Не удалось исправить текст с помощью ИИ. ")
             + localizedString(QStringLiteral("transcription.error.timeout"), InterfaceLanguage::russian)},
        {"too many requests",
         QStringLiteral("transcription.error.rate_limited"),
         {QStringLiteral("429")},
         QStringLiteral("The text could not be corrected with AI. Too many requests to OpenAI (HTTP\u00a0429). Try "
                        "again a little later."),
         QStringLiteral("Не удалось исправить текст с помощью ИИ. ")
             + localizedText(QStringLiteral("transcription.error.rate_limited"), {QStringLiteral("429")},
                             InterfaceLanguage::russian)},
    };
    for (const Row& row : rows) {
        for (const auto& [language, expected] :
             {std::pair{InterfaceLanguage::english, row.english}, std::pair{InterfaceLanguage::russian, row.russian}}) {
            SCOPED_TRACE(std::string(row.name) + " in " + rawValue(language).toStdString());
            settings->setInterfaceLanguage(language);
            aiAnswer.reset();
            aiFailure = ServiceFailure{QStringLiteral("Request timed out."), QStringLiteral("CorrectionError"), false,
                                       row.key, row.arguments};
            const auto item = *history->add(QStringLiteral("words"), QStringLiteral("words"),
                                            RecognitionLanguage::english, std::nullopt, {}, 50);
            toasts.clear();
            actions->improveTranscription(*history->item(item.id));
            EXPECT_EQ(toasts, QStringList{expected});
            EXPECT_EQ(history->item(item.id)->text, QStringLiteral("words")) << "the item keeps its text";
            EXPECT_FALSE(vm->isAIFixing());
        }
    }
}
