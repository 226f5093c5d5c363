// SPDX-License-Identifier: MIT
// The on-device engine service with its model store against a local model
// hub: status texts through downloads, cancel, delete and remove, loading,
// and recognition with a synthetic model in the real file layout on speech
// made by espeak-ng.
#include "capture/LocalWhisperService.h"
#include "SpeechFixture.h"
#include "TinyWhisperModel.h"
#include "WhisperModelHub.h"
#include "capture/LocalWhisperError.h"
#include "capture/WhisperModelStore.h"
#include "core/AppPaths.h"
#include "core/ModelDownloader.h"
#include "core/TranscriptionError.h"
#include "support/ClearCacheFailureChecks.h"
#include "support/TestUtil.h"
#include "support/UnremovableFolder.h"
#include "threads/ThreadBudget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

using namespace qrv;
using namespace qrv::test;

namespace {

using StatusKind = ModelStatus::Kind;

QString speechWav()
{
    static const QString path = [] {
        const QString p = testTempDir() + QStringLiteral("/speech.wav");
        writeSpeechWav(p, QStringLiteral("Please open the file and run the tests."));
        return p;
    }();
    return path;
}

// Makes a file immutable (chattr +i) and clears the flag again on every way
// out of the test, a failed assertion included: a file left immutable could
// be deleted by nobody, and the test's folder would stay behind with it.
class ImmutableFlag final {
public:
    explicit ImmutableFlag(QString path) : m_path(std::move(path))
    {
        m_set = runProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ImmutableFlag() { clear(); }
    ImmutableFlag(const ImmutableFlag&) = delete;
    ImmutableFlag& operator=(const ImmutableFlag&) = delete;

    bool isSet() const { return m_set; }
    void clear()
    {
        if (m_set)
            m_set = runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path}) != 0;
    }

private:
    QString m_path;
    bool m_set = false;
};

class LocalWhisperServiceTest : public WhisperModelHubTest {
protected:
    // Downloads the selected tiny model and waits until it is loaded.
    void installAndLoadTiny(WhisperModelStore& store, LocalWhisperService& service)
    {
        store.download(kTiny);
        ASSERT_TRUE(waitUntil([&service] { return service.isReady(); }, std::chrono::seconds(60)))
            << service.status().englishText().toStdString();
    }
};

} // namespace

TEST_F(LocalWhisperServiceTest, DownloadingTheSelectedModelInstallsLoadsAndRecognises)
{
    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);
    service.setThreadCount(2);
    EXPECT_EQ(service.status().kind, StatusKind::notInitialized);
    EXPECT_EQ(store.modelStates().size(), 6);
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded());
    EXPECT_EQ(store.downloadedModelsSizeBytes(), 0);

    store.download(kTiny);
    EXPECT_EQ(service.status().kind, StatusKind::downloading);
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::downloading(0.0));
    ASSERT_TRUE(waitUntil([&service] { return service.isReady(); }, std::chrono::seconds(60)))
        << service.status().englishText().toStdString();

    const QString file = repository() + QStringLiteral("/openai_whisper-tiny/ggml-tiny.bin");
    EXPECT_EQ(QFileInfo(file).size(), qint64(modelBytes().size()));
    EXPECT_FALSE(QFileInfo::exists(ModelDownloader::partialPath(file)));
    EXPECT_EQ(service.status().kind, StatusKind::installed);
    EXPECT_EQ(store.downloadProgress(), 1.0);
    EXPECT_FALSE(store.downloadingModelName().has_value());
    const LocalWhisperModelState state = store.modelState(kTiny);
    ASSERT_EQ(state.kind(), LocalWhisperModelState::Kind::installed);
    EXPECT_GE(state.sizeBytes(), qint64(modelBytes().size()));
    EXPECT_EQ(store.downloadedModelsSizeBytes(), state.sizeBytes());
    EXPECT_EQ(store.localModelFolder(kTiny), repository() + QStringLiteral("/openai_whisper-tiny"));

    QString title;
    QStringList lines;
    service.setDeveloperLog([] { return true; },
                            [&](const QString& t, const QStringList& l) {
                                title = t;
                                lines = l;
                            });
    const QFuture<QString> future = service.transcribe(speechWav(), QStringLiteral("en"), std::nullopt);
    ASSERT_TRUE(waitForFuture(future));
    ASSERT_FALSE(future.isCanceled());
    const QString text = future.result();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(text, text.trimmed());
    EXPECT_EQ(title, QStringLiteral("Local Whisper diagnostics"));
    ASSERT_GT(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Audio file: ") + speechWav());
    EXPECT_EQ(lines[1], QStringLiteral("Local model: ") + kTiny);
    EXPECT_EQ(lines[2], QStringLiteral("Language: en"));
    EXPECT_EQ(lines[3], QStringLiteral("Result count: 1"));
    EXPECT_EQ(lines[5], QStringLiteral("Prompt token count: 0"));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Segment 1:")));

    // Developer mode off: nothing is written.
    title.clear();
    service.setDeveloperLog([] { return false; }, [&](const QString& t, const QStringList&) { title = t; });
    const QFuture<QString> quiet = service.transcribe(speechWav(), std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForFuture(quiet));
    EXPECT_FALSE(quiet.isCanceled());
    EXPECT_TRUE(title.isEmpty());
}

// A thread count fixed far above the machine's is held to the processors
// this process may use: threads beyond them only wait for their turn.
TEST_F(LocalWhisperServiceTest, AFixedThreadCountKeepsToTheProcessorsThisProcessMayUse)
{
    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);
    const int usable = threads::usableProcessors().count;
    service.setThreadCount(usable + 60);
    auto ranWith = std::make_shared<std::atomic<int>>(0);
    service.setRunFunction([ranWith](WhisperEngine& whisper, const std::vector<float>& samples,
                                     const WhisperDecodingOptions& options, const std::function<bool()>& isCancelled) {
        ranWith->store(options.threadCount);
        return whisper.transcribe(samples, options, isCancelled);
    });
    ASSERT_NO_FATAL_FAILURE(installAndLoadTiny(store, service));
    const QFuture<QString> future = service.transcribe(speechWav(), QStringLiteral("en"), std::nullopt);
    ASSERT_TRUE(waitForFuture(future));
    EXPECT_EQ(ranWith->load(), usable);
}

TEST_F(LocalWhisperServiceTest, AFinishedDownloadOfAnotherModelLeavesTheStatusOnTheSelectedModel)
{
    WhisperModelStore store;
    LocalWhisperService service(store, kBase);
    service.setThreadCount(2);
    store.download(kTiny);
    ASSERT_TRUE(waitUntil([&store] {
        return !store.downloadingModelName()
               && store.modelState(kTiny).kind() == LocalWhisperModelState::Kind::installed;
    }));
    EXPECT_EQ(service.status().kind, StatusKind::notInitialized);
    EXPECT_FALSE(service.isReady());
    EXPECT_FALSE(service.hasEngine());
}

TEST_F(LocalWhisperServiceTest, AFailedDownloadOfAnotherModelKeepsTheLoadedModelReady)
{
    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);
    service.setThreadCount(2);
    installAndLoadTiny(store, service);
    store.download(kSmall); // the hub answers 404
    ASSERT_TRUE(waitUntil([&store] { return !store.downloadingModelName(); }));
    EXPECT_EQ(service.status().kind, StatusKind::failed) << service.status().englishText().toStdString();
    EXPECT_TRUE(service.status().detail.contains(QStringLiteral("404")));
    EXPECT_TRUE(service.isReady());
    EXPECT_TRUE(service.hasEngine());
    EXPECT_EQ(store.modelState(kSmall), LocalWhisperModelState::notDownloaded());
    EXPECT_EQ(store.downloadProgress(), 0.0);
    EXPECT_FALSE(QFileInfo::exists(repository() + QStringLiteral("/openai_whisper-small/ggml-small.bin.incomplete")));

    // The loaded model still recognises without a reload.
    const QFuture<QString> future = service.transcribe(speechWav(), QStringLiteral("en"), std::nullopt);
    ASSERT_TRUE(waitForFuture(future));
    EXPECT_FALSE(future.isCanceled());
}

TEST_F(LocalWhisperServiceTest, ASecondDownloadIsDroppedAndCancellingFromSettingsRemovesOnlyPartialFiles)
{
    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);
    service.setThreadCount(2);
    installAndLoadTiny(store, service);
    const QString complete = repository() + QStringLiteral("/openai_whisper-tiny/ggml-tiny.bin");

    m_slow = true;
    store.download(kTiny);
    ASSERT_TRUE(waitUntil([&store] { return store.downloadProgress() > 0.0 && store.downloadProgress() < 1.0; }));
    EXPECT_EQ(store.modelState(kTiny).kind(), LocalWhisperModelState::Kind::downloading);
    EXPECT_TRUE(QFileInfo::exists(ModelDownloader::partialPath(complete)));

    const int requests = m_requests;
    store.download(kBase);
    EXPECT_EQ(store.downloadingModelName(), kTiny);
    EXPECT_EQ(m_requests, requests);

    const QFuture<void> cancelled = store.deleteModel(kTiny);
    ASSERT_TRUE(waitForFuture(cancelled));
    ASSERT_TRUE(waitUntil([&store] { return !store.downloadingModelName(); }));
    EXPECT_FALSE(QFileInfo::exists(ModelDownloader::partialPath(complete)));
    EXPECT_TRUE(QFileInfo::exists(complete));
    EXPECT_EQ(store.modelState(kTiny).kind(), LocalWhisperModelState::Kind::installed);
    EXPECT_EQ(service.status().kind, StatusKind::installed);
    EXPECT_EQ(store.downloadProgress(), 0.0);

    // Removal from the setup wizard deletes the complete copy too.
    const QFuture<void> removed = store.removeModel(kTiny);
    ASSERT_TRUE(waitForFuture(removed));
    EXPECT_FALSE(QFileInfo::exists(complete));
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded());
    EXPECT_EQ(service.status().kind, StatusKind::notInitialized);
    EXPECT_FALSE(service.isReady());
    EXPECT_EQ(store.downloadedModelsSizeBytes(), 0);
}

TEST_F(LocalWhisperServiceTest, DeletingTheSelectedModelWhileItLoadsLeavesTheServiceNotReady)
{
    const struct {
        const char* name;
        bool setupWizard;
    } rows[] = {
        {"deleted from the settings window", false},
        {"removed from the setup wizard", true},
    };
    for (const auto& row : rows) {
        installByHand(QStringLiteral("openai_whisper-tiny"), QStringLiteral("ggml-tiny.bin"),
                      QByteArray::fromStdString(modelBytes()));
        WhisperModelStore store;
        LocalWhisperService service(store, kTiny);
        service.setThreadCount(2);
        // The load finishes on the main thread, so it is still under way
        // when the deletion starts.
        const QFuture<void> load = service.loadModel();
        const QFuture<void> deleted = row.setupWizard ? store.removeModel(kTiny) : store.deleteModel(kTiny);
        ASSERT_TRUE(waitForFuture(load)) << row.name;
        ASSERT_TRUE(waitForFuture(deleted)) << row.name;
        EXPECT_FALSE(service.isReady()) << row.name;
        EXPECT_FALSE(service.hasEngine()) << row.name;
        EXPECT_EQ(service.status().kind, StatusKind::notInitialized) << row.name;
        EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded()) << row.name;
    }
}

TEST_F(LocalWhisperServiceTest, AModelInUseIsDeletedOnlyAfterItsRecognitionEnds)
{
    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);
    service.setThreadCount(2);
    installAndLoadTiny(store, service);
    const QString file = repository() + QStringLiteral("/openai_whisper-tiny/ggml-tiny.bin");
    ASSERT_TRUE(QFileInfo::exists(file));

    bool removing = false;
    QObject::connect(&store, &WhisperModelStore::removingModel, &store, [&removing] { removing = true; });
    // The recognition has started (its result comes back through the event
    // loop), so the deletion asked for now must wait for it.
    const QFuture<QString> recognition = service.transcribe(speechWav(), QStringLiteral("en"), std::nullopt);
    ASSERT_EQ(service.runningRecognitions(kTiny), 1);
    const QFuture<void> deleted = service.deleteModel(kTiny);
    EXPECT_FALSE(removing) << "the engine keeps the model while it recognises";
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(service.hasEngine());

    ASSERT_TRUE(waitForFuture(recognition));
    ASSERT_FALSE(recognition.isCanceled());
    EXPECT_FALSE(recognition.result().isEmpty()) << "the recognition ends normally";
    ASSERT_TRUE(waitForFuture(deleted));
    EXPECT_TRUE(removing);
    EXPECT_FALSE(QFileInfo::exists(file)) << "the files go after the recognition";
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded());
    EXPECT_FALSE(service.hasEngine());

    // A model no recognition uses goes at once.
    installByHand(QStringLiteral("openai_whisper-base"), QStringLiteral("ggml-base.bin"),
                  QByteArray::fromStdString(modelBytes()));
    store.refreshModelStates();
    ASSERT_TRUE(waitForFuture(service.deleteModel(kBase)));
    EXPECT_EQ(store.modelState(kBase), LocalWhisperModelState::notDownloaded());
}

TEST_F(LocalWhisperServiceTest, RemovingARunningDownloadWaitsForItToEnd)
{
    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);
    service.setThreadCount(2);
    m_slow = true;
    store.download(kTiny);
    ASSERT_TRUE(waitUntil([&store] { return store.downloadProgress() > 0.0; }));
    const QFuture<void> removed = store.removeModel(kTiny);
    ASSERT_TRUE(waitForFuture(removed));
    EXPECT_FALSE(store.downloadingModelName().has_value());
    EXPECT_FALSE(QFileInfo::exists(repository() + QStringLiteral("/openai_whisper-tiny/ggml-tiny.bin.incomplete")));
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded());
    EXPECT_EQ(service.status().kind, StatusKind::notInitialized);
}

TEST_F(LocalWhisperServiceTest, WithoutADataFolderADownloadIsRefused)
{
    // A data home that is a file: no folder can be made below it.
    const QString blocker = m_dataHome + QStringLiteral("/not-a-folder");
    QFile(blocker).open(QIODevice::WriteOnly);
    qputenv("XDG_DATA_HOME", blocker.toUtf8());
    ASSERT_TRUE(AppPaths::dataFolder().isEmpty());

    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);

    service.setThreadCount(2);
    store.download(kTiny);
    EXPECT_FALSE(store.downloadingModelName().has_value());
    EXPECT_EQ(service.status().kind, StatusKind::failed) << service.status().englishText().toStdString();
    EXPECT_EQ(m_requests, 0);
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded());
    EXPECT_TRUE(store.modelFolderCandidates(kTiny).isEmpty());
}

TEST_F(LocalWhisperServiceTest, AFailedDeleteIsReportedAndTheStatesAreRefreshedAllTheSame)
{
    const QByteArray bytes(10'000, 'x');
    installByHand(QStringLiteral("openai_whisper-large-v3"), QStringLiteral("ggml-large-v3-q5_0.bin"), bytes);
    installByHand(QStringLiteral("openai_whisper-large-v3-v20240930"), QStringLiteral("ggml-large-v3-q5_0.bin"), bytes);
    const QString stuck = repository() + QStringLiteral("/openai_whisper-large-v3-v20240930/ggml-large-v3-q5_0.bin");
    // The second copy cannot be deleted (immutable), even by root.
    ImmutableFlag immutable(stuck);
    if (!immutable.isSet())
        GTEST_SKIP() << "this file system cannot make a file immutable";

    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);

    service.setThreadCount(2);
    const qint64 before = store.downloadedModelsSizeBytes();
    const QFuture<void> deleted = store.deleteModel(kLarge);
    ASSERT_TRUE(waitForFuture(deleted));
    immutable.clear();

    EXPECT_EQ(service.status().kind, StatusKind::clearCacheFailed) << service.status().englishText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(repository() + QStringLiteral("/openai_whisper-large-v3")));
    EXPECT_TRUE(QFileInfo::exists(stuck));
    // What could be deleted is gone (the first copy, and the record of the
    // second), and the states say so.
    EXPECT_GT(before, 0);
    EXPECT_EQ(store.modelState(kLarge), LocalWhisperModelState::notDownloaded());
    EXPECT_EQ(store.downloadedModelsSizeBytes(), 0);
}

TEST_F(LocalWhisperServiceTest, AModelFolderThatCannotBeRemovedIsNamedInTheInterfaceLanguage)
{
    installByHand(QStringLiteral("openai_whisper-large-v3"), QStringLiteral("ggml-large-v3-q5_0.bin"),
                  QByteArray(10'000, 'x'));
    const QString folder = repository() + QStringLiteral("/openai_whisper-large-v3");
    test::UnremovableFolder stuck(folder + QStringLiteral("/nested"));
    ASSERT_TRUE(stuck.isMade());

    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);
    service.setThreadCount(2);
    ASSERT_TRUE(waitForFuture(store.deleteModel(kLarge)));

    ASSERT_TRUE(QFileInfo::exists(folder)) << "the removal did not fail";
    ASSERT_NO_FATAL_FAILURE(test::expectClearCacheFailureNames(service.status(), folder));
}

TEST_F(LocalWhisperServiceTest, RecognitionWithoutAUsableModelThrowsModelNotReady)
{
    // Not installed at all, and installed but cut short.
    const QByteArray cut = QByteArray::fromStdString(modelBytes()).left(int(modelBytes().size()) - 100);
    installByHand(QStringLiteral("openai_whisper-base"), QStringLiteral("ggml-base.bin"), cut);

    const struct {
        const char* name;
        QString model;
        StatusKind status;
        const char* detailStart;
    } rows[] = {
        {"a model that is not installed", kSmall, StatusKind::notInitialized, ""},
        {"a model file that ends early", kBase, StatusKind::failed, "The model file is truncated"},
    };
    for (const auto& row : rows) {
        WhisperModelStore store;
        LocalWhisperService service(store, row.model);
        service.setThreadCount(2);
        const QFuture<QString> future = service.transcribe(speechWav(), std::nullopt, std::nullopt);
        ASSERT_TRUE(waitForFuture(future)) << row.name;
        bool modelNotReady = false;
        try {
            future.result();
        } catch (const TranscriptionError& error) {
            modelNotReady = error.kind() == TranscriptionError::Kind::modelNotReady;
        }
        EXPECT_TRUE(modelNotReady) << row.name;
        EXPECT_EQ(service.status().kind, row.status)
            << row.name << ": " << service.status().englishText().toStdString();
        EXPECT_EQ(service.status().detail.left(int(qstrlen(row.detailStart))), QLatin1String(row.detailStart))
            << row.name << ": " << service.status().englishText().toStdString();
        EXPECT_FALSE(service.isReady()) << row.name;
    }
}

TEST_F(LocalWhisperServiceTest, RecognitionCanBeCancelledAndRequestsDoNotShareTheEngine)
{
    WhisperModelStore store;
    LocalWhisperService service(store, kTiny);
    service.setThreadCount(2);
    installAndLoadTiny(store, service);

    QFuture<QString> cancelled = service.transcribe(speechWav(), QStringLiteral("en"), std::nullopt);
    cancelled.cancel();
    ASSERT_TRUE(waitUntil([&cancelled] { return cancelled.isFinished(); }));
    EXPECT_TRUE(cancelled.isCanceled());

    // Three requests at once on one engine: each gets the whole, same answer.
    std::vector<QFuture<QString>> futures;
    for (int i = 0; i < 3; ++i)
        futures.push_back(service.transcribe(speechWav(), QStringLiteral("en"), std::nullopt));
    for (auto& f : futures) {
        ASSERT_TRUE(waitForFuture(f));
        ASSERT_FALSE(f.isCanceled());
    }
    EXPECT_FALSE(futures[0].result().isEmpty());
    EXPECT_EQ(futures[0].result(), futures[1].result());
    EXPECT_EQ(futures[1].result(), futures[2].result());

    // An unreadable audio file is an audio file error.
    const QString bogus = testTempDir() + QStringLiteral("/not-audio.wav");
    QFile(bogus).open(QIODevice::WriteOnly);
    const QFuture<QString> bad = service.transcribe(bogus, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForFuture(bad));
    bool audioError = false;
    try {
        bad.result();
    } catch (const TranscriptionError& error) {
        audioError = error.kind() == TranscriptionError::Kind::audioFileError;
    }
    EXPECT_TRUE(audioError);
}

TEST_F(LocalWhisperServiceTest, AServiceDestroyedWithWorkStillPendingEndsItCleanly)
{
    // The app quits with a load, a recognition waiting on it and a deletion
    // still under way: nothing of them may run on, or abort, after the
    // service has gone.
    installByHand(QStringLiteral("openai_whisper-tiny"), QStringLiteral("ggml-tiny.bin"),
                  QByteArray::fromStdString(modelBytes()));
    installByHand(QStringLiteral("openai_whisper-base"), QStringLiteral("ggml-base.bin"),
                  QByteArray::fromStdString(modelBytes()));
    auto store = std::make_unique<WhisperModelStore>();
    auto service = std::make_unique<LocalWhisperService>(*store, kTiny);
    service->setThreadCount(2);
    const QFuture<QString> recognition = service->transcribe(speechWav(), QStringLiteral("en"), std::nullopt);
    const QFuture<void> deletion = store->deleteModel(kBase);
    service.reset();
    store.reset();

    // Whatever the workers had posted back arrives now, to nobody.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recognition.isFinished());
    EXPECT_TRUE(deletion.isFinished());
}

TEST_F(LocalWhisperServiceTest, PromptsBecomeAtMostTheLastTwoHundredOrdinaryTokens)
{
    const QString path = testTempDir() + QStringLiteral("/prompt-model.bin");
    ASSERT_TRUE(writeTinyWhisperModel(path.toStdString(), TinyWhisperDims::forTests()));
    QString error;
    const auto engine = WhisperEngine::load(path, &error);
    ASSERT_TRUE(engine) << error.toStdString();

    EXPECT_FALSE(LocalWhisperService::promptTokens(QString(), engine.get()));
    EXPECT_FALSE(LocalWhisperService::promptTokens(QStringLiteral(" \n\t "), engine.get()));
    EXPECT_FALSE(LocalWhisperService::promptTokens(QStringLiteral("hello"), nullptr));

    const auto two = LocalWhisperService::promptTokens(QStringLiteral("  hello world \n"), engine.get());
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, engine->tokenize(QStringLiteral(" hello world")));

    QString words;
    for (int i = 0; i < 175; ++i)
        words += QStringLiteral("hello world ");
    words += QStringLiteral("the end");
    const std::vector<int> all = engine->tokenize(QStringLiteral(" ") + words.trimmed());
    ASSERT_GT(all.size(), 350u);
    const auto capped = LocalWhisperService::promptTokens(words, engine.get());
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->size(), 200u);
    EXPECT_EQ(*capped, std::vector<int>(all.end() - 200, all.end()));
}

TEST(LocalWhisperServiceTexts, StatusTextsAndResultJoining)
{
    const struct {
        const char* description;
        StatusKind status;
    } rows[] = {
        {"The model hub answered HTTP 500 for ggml-base.bin.", StatusKind::failed},
        {"The download stopped early: ggml-base.bin.incomplete holds 5 of 9 bytes.", StatusKind::cacheCorrupted},
        {"The downloaded file couldn't be moved into place at /x.", StatusKind::cacheCorrupted},
        {"Couldn't Be Moved", StatusKind::failed},
    };
    for (const auto& row : rows) {
        const QString description = QString::fromUtf8(row.description);
        EXPECT_EQ(LocalWhisperService::statusForError(description), (ModelStatus{row.status, description}))
            << row.description;
    }

    WhisperResult hello;
    hello.text = QStringLiteral(" Hello");
    WhisperResult world;
    world.text = QStringLiteral(" world");
    EXPECT_EQ(LocalWhisperService::joinResultTexts({hello, world}), QStringLiteral("Hello  world"));
    EXPECT_EQ(LocalWhisperService::joinResultTexts({}), QString());
}

TEST(LocalWhisperServiceTexts, DiagnosticsEndWithWhatWasMissing)
{
    const QStringList none = LocalWhisperService::diagnosticsLines(QStringLiteral("/a.wav"), kTiny, QString(), 0, {});
    EXPECT_EQ(none, (QStringList{QStringLiteral("Audio file: /a.wav"), QStringLiteral("Local model: ") + kTiny,
                                 QStringLiteral("Language: auto"), QStringLiteral("Result count: 0"),
                                 QStringLiteral("Segment count: 0"), QStringLiteral("Prompt token count: 0"),
                                 QStringLiteral("No local transcription results returned.")}));

    WhisperResult empty;
    empty.language = QStringLiteral("ru");
    empty.timings.inputAudioSeconds = 1.5;
    const QStringList noSegments = LocalWhisperService::diagnosticsLines(QStringLiteral("/a.wav"), kTiny,
                                                                         QStringLiteral("ru"), 3, {empty});
    EXPECT_EQ(noSegments.last(), QStringLiteral("No transcription segments returned."));
    EXPECT_TRUE(noSegments.contains(QStringLiteral("  Input audio seconds: 1.500")));
    EXPECT_TRUE(noSegments.contains(QStringLiteral("  <empty>")));
    EXPECT_TRUE(noSegments.contains(QStringLiteral("Prompt token count: 3")));

    WhisperResult one;
    one.text = QStringLiteral(" hi");
    WhisperSegment segment;
    segment.start = 0.25;
    segment.end = 1.0;
    segment.text = QStringLiteral(" hi");
    segment.tokens = {1, 2};
    one.segments.push_back(segment);
    const QStringList withSegment = LocalWhisperService::diagnosticsLines(QStringLiteral("/a.wav"), kTiny, QString(), 0,
                                                                          {one});
    EXPECT_TRUE(withSegment.contains(QStringLiteral("    duration: 0.750")));
    EXPECT_TRUE(withSegment.contains(QStringLiteral("    token count: 2")));
    EXPECT_TRUE(withSegment.contains(QStringLiteral("    word count: 0")));
    EXPECT_EQ(withSegment.last(), QStringLiteral(" hi"));
}
