// SPDX-License-Identifier: MIT
// The Whisper models on disk against a local model hub, without an engine
// service: folders and sizes, the steps a download and a deletion announce,
// what a download must be to become a model, partial files left behind, and
// a disk too full for a download.
#include "capture/WhisperModelStore.h"
#include "WhisperModelHub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

using WhisperModelStoreTest = WhisperModelHubTest;

} // namespace

TEST_F(WhisperModelStoreTest, TheModelStoreWorksWithoutAnEngineServiceAndAnnouncesEachStep)
{
    // As the settings window uses it: no engine service is attached.
    WhisperModelStore store;
    QStringList events;
    QObject::connect(&store, &WhisperModelStore::downloadStarted,
                     [&](const QString& name) { events << QStringLiteral("started ") + name; });
    QObject::connect(&store, &WhisperModelStore::downloadEnded,
                     [&](const QString& name, WhisperModelStore::DownloadEnd end, const QString& error) {
                         const char* ends[] = {"installed", "cancelled", "failed"};
                         events << QStringLiteral("ended %1 %2 %3")
                                       .arg(name, QLatin1String(ends[int(end)]),
                                            error.contains(QLatin1String("404")) ? QStringLiteral("404") : error);
                     });
    QObject::connect(&store, &WhisperModelStore::removingModel,
                     [&](const QString& name) { events << QStringLiteral("removing ") + name; });
    QObject::connect(&store, &WhisperModelStore::modelDeleted, [&](const QString& name, const QString& error) {
        events << QStringLiteral("deleted %1 %2").arg(name, error);
    });

    store.download(kTiny);
    ASSERT_TRUE(
        waitUntil([&store] { return store.modelState(kTiny).kind() == LocalWhisperModelState::Kind::installed; }));
    store.download(kSmall); // the hub answers 404
    ASSERT_TRUE(waitUntil([&store] { return !store.downloadingModelName(); }));
    const QFuture<void> deleted = store.deleteModel(kTiny);
    ASSERT_TRUE(waitForFuture(deleted));

    EXPECT_EQ(events,
              (QStringList{QStringLiteral("started ") + kTiny, QStringLiteral("ended %1 installed ").arg(kTiny),
                           QStringLiteral("started ") + kSmall, QStringLiteral("ended %1 failed 404").arg(kSmall),
                           QStringLiteral("removing ") + kTiny, QStringLiteral("deleted %1 ").arg(kTiny)}));
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded());
    EXPECT_EQ(store.downloadedModelsSizeBytes(), 0);
}

// Asking the hub whether it has a model: a HEAD of the file a download
// fetches. Only the hub saying it lacks the file marks the model missing;
// a server error, no server at all or a redirect to storage does not. A
// failed download that met a 404 marks the same record, and a model that
// arrives after all, or that the hub says later it has, is no longer
// missing. A question the hub leaves unanswered ends at its stall limit or
// its deadline and tells nothing.
TEST_F(WhisperModelStoreTest, OnlyTheHubSayingItLacksAFileMarksTheModelMissing)
{
    struct Row {
        const char* sentence;
        QString model;
        std::string file;
        int status; // 0: no server listens; -1: the hub serves the model
        WhisperModelStore::HubAnswer answer;
    };
    using A = WhisperModelStore::HubAnswer;
    const Row rows[] = {
        {"a file the hub serves is there", kBase, "ggml-base.bin", -1, A::has},
        {"a redirect to the hub's storage means the file is there", kLarge, "ggml-large-v3-q5_0.bin", 302, A::has},
        {"a 404 says the file is missing", kSmall, "ggml-small.bin", 404, A::lacks},
        {"a 410 says the file is gone", QStringLiteral("openai_whisper-medium"), "ggml-medium-q5_0.bin", 410, A::lacks},
        {"a server error tells nothing", QStringLiteral("openai_whisper-large-v3_turbo"),
         "ggml-large-v3-turbo-q5_0.bin", 500, A::unknown},
        {"no server listening tells nothing", kTiny, "ggml-tiny.bin", 0, A::unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        if (row.status == 0) {
            // A port nothing listens on: the connection is refused.
            LocalHttpServer closed;
            closed.start();
            const QString address = closed.baseUrl();
            closed.stop();
            qputenv("QRV_MODEL_HUB_URL", address.toUtf8());
        } else {
            qputenv("QRV_MODEL_HUB_URL", m_server.baseUrl().toUtf8());
            if (row.status > 0)
                answerWith(row.file, row.status);
        }
        WhisperModelStore store;
        int changes = 0;
        QObject::connect(&store, &WhisperModelStore::missingOnHubChanged, [&changes] { ++changes; });
        const QFuture<WhisperModelStore::HubAnswer> asked = store.askHub(row.model);
        ASSERT_TRUE(waitForFuture(asked));
        EXPECT_EQ(asked.result(), row.answer);
        EXPECT_EQ(store.isMissingOnHub(row.model), row.answer == A::lacks);
        EXPECT_EQ(changes, row.answer == A::lacks ? 1 : 0);
        if (row.status != 0) {
            ASSERT_FALSE(questions().isEmpty());
            EXPECT_EQ(questions().last(), QString::fromStdString(row.file)) << "the file a download would fetch";
        }
    }
    qputenv("QRV_MODEL_HUB_URL", m_server.baseUrl().toUtf8());

    // A download that meets a 404 marks the same record; a model that
    // arrives after all is no longer missing.
    WhisperModelStore store;
    store.download(kSmall);
    ASSERT_TRUE(waitUntil([&store] { return !store.downloadingModelName(); }));
    EXPECT_TRUE(store.isMissingOnHub(kSmall));
    answerWith("ggml-base.bin", 404);
    ASSERT_TRUE(waitForFuture(store.askHub(kBase)));
    ASSERT_TRUE(store.isMissingOnHub(kBase)) << "the HEAD found no file";
    answerAsBefore("ggml-base.bin");
    store.download(kBase);
    ASSERT_TRUE(
        waitUntil([&store] { return store.modelState(kBase).kind() == LocalWhisperModelState::Kind::installed; }));
    EXPECT_FALSE(store.isMissingOnHub(kBase));
    EXPECT_TRUE(store.isMissingOnHub(kSmall));
    answerWith("ggml-small.bin", 200);
    const QFuture<WhisperModelStore::HubAnswer> again = store.askHub(kSmall);
    ASSERT_TRUE(waitForFuture(again));
    EXPECT_EQ(again.result(), A::has);
    EXPECT_FALSE(store.isMissingOnHub(kSmall)) << "the hub's later answer clears the mark";

    // The hub holds the question: no byte (the stall limit), or no end (the
    // deadline, the stall limit being longer).
    holdQuestions();
    using std::chrono::milliseconds;
    const struct {
        const char* sentence;
        milliseconds stall;
        milliseconds deadline;
    } held[] = {
        {"a question that stalls tells nothing", milliseconds(300), milliseconds(60'000)},
        {"a question past its deadline tells nothing", milliseconds(600'000), milliseconds(300)},
    };
    for (const auto& row : held) {
        SCOPED_TRACE(row.sentence);
        store.setHubQuestionLimits(row.stall, row.deadline);
        const QFuture<WhisperModelStore::HubAnswer> asked = store.askHub(kLarge);
        ASSERT_TRUE(waitForFuture(asked));
        EXPECT_EQ(asked.result(), A::unknown);
        EXPECT_FALSE(store.isMissingOnHub(kLarge));
        EXPECT_FALSE(store.isAskingHub());
    }
    releaseQuestions();
}

TEST_F(WhisperModelStoreTest, FoldersCountAsInstalledOnlyWhenCompleteAndAreSizedByAllocation)
{
    installByHand(QStringLiteral("openai_whisper-large-v3-v20240930"), QStringLiteral("ggml-large-v3-q5_0.bin"),
                  QByteArray(100'000, 'x'));
    // A hidden file does not count towards the size.
    QFile hidden(repository() + QStringLiteral("/openai_whisper-large-v3-v20240930/.notes"));
    hidden.open(QIODevice::WriteOnly);
    hidden.write(QByteArray(1'000'000, 'h'));
    hidden.close();
    // A file shorter than its record says is not complete.
    installByHand(QStringLiteral("openai_whisper-base"), QStringLiteral("ggml-base.bin"), QByteArray(1000, 'b'), 5000);
    // A sparse file: large logically, hardly anything allocated.
    installByHand(QStringLiteral("openai_whisper-small"), QStringLiteral("ggml-small.bin"), QByteArray());
    {
        QFile sparse(repository() + QStringLiteral("/openai_whisper-small/ggml-small.bin"));
        ASSERT_TRUE(sparse.open(QIODevice::ReadWrite));
        ASSERT_TRUE(sparse.resize(50'000'000));
    }
    QFile record(repository() + QStringLiteral("/openai_whisper-small/.download.json"));
    record.open(QIODevice::WriteOnly);
    record.write(R"({"fileName":"ggml-small.bin","sizeBytes":50000000})");
    record.close();

    WhisperModelStore store;
    EXPECT_EQ(store.localModelFolder(kLarge), repository() + QStringLiteral("/openai_whisper-large-v3-v20240930"));
    const LocalWhisperModelState large = store.modelState(kLarge);
    ASSERT_EQ(large.kind(), LocalWhisperModelState::Kind::installed);
    EXPECT_GE(large.sizeBytes(), 100'000);
    EXPECT_LT(large.sizeBytes(), 1'000'000);
    EXPECT_EQ(store.modelState(kBase), LocalWhisperModelState::notDownloaded());
    const LocalWhisperModelState small = store.modelState(kSmall);
    ASSERT_EQ(small.kind(), LocalWhisperModelState::Kind::installed);
    EXPECT_LT(small.sizeBytes(), 1'000'000);
    EXPECT_EQ(store.downloadedModelsSizeBytes(), large.sizeBytes() + small.sizeBytes());
    EXPECT_EQ(store.modelState(QStringLiteral("not-in-the-catalogue")), LocalWhisperModelState::notDownloaded());

    // Identifiers outside the catalogue never name a folder outside the repository.
    EXPECT_TRUE(store.modelFolderCandidates(QStringLiteral("../../..")).isEmpty());
    EXPECT_TRUE(store.modelFolderCandidates(QStringLiteral("a/b")).isEmpty());
    EXPECT_EQ(store.modelFolderCandidates(QStringLiteral("custom")).size(), 2);
    EXPECT_EQ(store.modelFolderCandidates(kLarge).size(), 4);
}

TEST_F(WhisperModelStoreTest, AFileThatIsNotAModelIsNeverInstalled)
{
    const std::string model = modelBytes();
    std::string garbled = model;
    garbled.replace(4, 4, "\x7f\x7f\x7f\x7f"); // the vocabulary size
    const struct {
        const char* name;
        std::string body;
    } rows[] = {
        {"a web page",
         "<!DOCTYPE html><html><head><title>Sign in</title></head><body>" + std::string(4000, ' ') + "</body></html>"},
        {"an error text", "Entry not found"},
        {"the first half of the model, announced as the whole", model.substr(0, model.size() / 2)},
        {"the model with a damaged header", garbled},
        {"the model with bytes after its last tensor", model + std::string(1000, '\0')},
    };
    for (const auto& row : rows) {
        serveInstead(row.body);
        WhisperModelStore store;
        QString error;
        std::optional<WhisperModelStore::DownloadEnd> end;
        QObject::connect(&store, &WhisperModelStore::downloadEnded,
                         [&](const QString&, WhisperModelStore::DownloadEnd e, const QString& text) {
                             end = e;
                             error = text;
                         });
        store.download(kTiny);
        ASSERT_TRUE(waitUntil([&end] { return end.has_value(); })) << row.name;
        EXPECT_EQ(end, WhisperModelStore::DownloadEnd::failed) << row.name;
        EXPECT_EQ(store.lastDownloadFailure().kind, ModelDownloader::FailureKind::Rejected) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
        EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded()) << row.name;
        EXPECT_EQ(store.downloadedModelsSizeBytes(), 0) << row.name;
        EXPECT_TRUE(store.localModelFile(kTiny).isEmpty()) << row.name;
        const QString folder = repository() + u'/' + kTiny;
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ggml-tiny.bin"))) << row.name;
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ggml-tiny.bin.incomplete"))) << row.name;
    }
    // The model itself still installs.
    serveInstead(model);
    WhisperModelStore store;
    store.download(kTiny);
    ASSERT_TRUE(waitUntil([&store] { return !store.downloadingModelName(); }));
    EXPECT_EQ(store.modelState(kTiny).kind(), LocalWhisperModelState::Kind::installed);
}

TEST_F(WhisperModelStoreTest, APartialFileLeftByAnEndedAppIsRemovedAtStart)
{
    installByHand(kBase, QStringLiteral("ggml-base.bin"), QByteArray::fromStdString(modelBytes()));
    const QString tinyFolder = repository() + u'/' + kTiny;
    QDir().mkpath(tinyFolder);
    const QString partial = tinyFolder + QStringLiteral("/ggml-tiny.bin.incomplete");
    {
        QFile file(partial);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3'000'000, 'p'));
    }
    // Partial files of the other folder names of a model go too.
    const QString turboFolder = repository() + QStringLiteral("/openai_whisper-large-v3-turbo");
    QDir().mkpath(turboFolder);
    const QString turboPartial = turboFolder + QStringLiteral("/ggml-large-v3-turbo-q5_0.bin.incomplete");
    {
        QFile file(turboPartial);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'p'));
    }

    WhisperModelStore store;
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(turboPartial));
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded());
    // What the window shows as downloaded is what the disk holds: the
    // installed model alone.
    const LocalWhisperModelState base = store.modelState(kBase);
    ASSERT_EQ(base.kind(), LocalWhisperModelState::Kind::installed);
    EXPECT_EQ(store.downloadedModelsSizeBytes(), base.sizeBytes());
    EXPECT_EQ(WhisperModelStore::folderSize(repository()), base.sizeBytes());
    EXPECT_TRUE(QFileInfo::exists(repository() + u'/' + kBase + QStringLiteral("/ggml-base.bin")));

    // A later download of that model starts from nothing and completes.
    store.download(kTiny);
    ASSERT_TRUE(waitUntil([&store] { return !store.downloadingModelName(); }));
    EXPECT_EQ(store.modelState(kTiny).kind(), LocalWhisperModelState::Kind::installed);
    EXPECT_EQ(QFileInfo(tinyFolder + QStringLiteral("/ggml-tiny.bin")).size(), qint64(modelBytes().size()));
}

TEST_F(WhisperModelStoreTest, ADownloadThatDoesNotFitTheFreeSpaceFailsBeforeWritingAndSaysSo)
{
    const qint64 size = qint64(modelBytes().size());
    const struct {
        const char* name;
        qint64 free;
        bool fits;
    } rows[] = {
        {"a nearly full disk", 4096, false},
        {"room for the model but not for the reserve", size + ModelDownloader::kFreeSpaceReserveBytes - 1, false},
        {"room for the model and the reserve", size + ModelDownloader::kFreeSpaceReserveBytes, true},
    };
    for (const auto& row : rows) {
        QDir(repository()).removeRecursively();
        WhisperModelStore store;
        QStringList probed;
        store.setFreeSpaceProbe([&probed, &row](const QString& folder) -> std::optional<qint64> {
            probed << folder;
            return row.free;
        });
        QString error;
        std::optional<WhisperModelStore::DownloadEnd> end;
        QObject::connect(&store, &WhisperModelStore::downloadEnded,
                         [&](const QString&, WhisperModelStore::DownloadEnd e, const QString& text) {
                             end = e;
                             error = text;
                         });
        store.download(kTiny);
        ASSERT_TRUE(waitUntil([&end] { return end.has_value(); })) << row.name;
        ASSERT_FALSE(probed.isEmpty()) << row.name;
        EXPECT_EQ(probed.front(), repository() + u'/' + kTiny) << row.name;
        if (row.fits) {
            EXPECT_EQ(end, WhisperModelStore::DownloadEnd::installed) << row.name << ": " << error.toStdString();
            continue;
        }
        EXPECT_EQ(end, WhisperModelStore::DownloadEnd::failed) << row.name;
        const ModelDownloader::Failure& failure = store.lastDownloadFailure();
        EXPECT_EQ(failure.kind, ModelDownloader::FailureKind::NoSpace) << row.name;
        EXPECT_EQ(failure.neededBytes, size + ModelDownloader::kFreeSpaceReserveBytes) << row.name;
        EXPECT_EQ(failure.availableBytes, row.free) << row.name;
        EXPECT_EQ(error, notEnoughSpaceText(failure.neededBytes, row.free, InterfaceLanguage::english)) << row.name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Not enough free space: needs "))) << error.toStdString();
        EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded()) << row.name;
        EXPECT_FALSE(QFileInfo::exists(repository() + u'/' + kTiny + QStringLiteral("/ggml-tiny.bin.incomplete")))
            << row.name;
    }
    // The interface languages word it too.
    EXPECT_EQ(notEnoughSpaceText(2'000'000'000, 160'000'000, InterfaceLanguage::russian).left(30),
              QStringLiteral("Недостаточно свободного места:"));
    EXPECT_EQ(notEnoughSpaceText(2'000'000'000, 160'000'000, InterfaceLanguage::ukrainian).left(29),
              QStringLiteral("Недостатньо вільного місця: п"));
}

TEST_F(WhisperModelStoreTest, ADownloadThatEndsWithoutAModelLeavesNoFolderBehind)
{
    enum class How { cancelledFromSettings, cancelledFromSetup, pageInstead, missingOnTheHub };
    const struct {
        const char* name;
        How how;
        QString model;
        bool somethingElseInTheFolder;
    } rows[] = {
        {"cancelled in the settings window", How::cancelledFromSettings, kTiny, false},
        {"cancelled in the setup", How::cancelledFromSetup, kTiny, false},
        {"a web page in place of the model", How::pageInstead, kTiny, false},
        {"a model the hub does not have", How::missingOnTheHub, kSmall, false},
        {"cancelled beside a file the user put there", How::cancelledFromSettings, kTiny, true},
    };
    for (const auto& row : rows) {
        QDir(repository()).removeRecursively();
        m_slow = row.how == How::cancelledFromSettings || row.how == How::cancelledFromSetup;
        if (row.how == How::pageInstead)
            serveInstead("<!DOCTYPE html><html><body>Sign in</body></html>");
        const QString folder = repository() + u'/' + row.model;
        if (row.somethingElseInTheFolder) {
            QDir().mkpath(folder);
            QFile note(folder + QStringLiteral("/notes.txt"));
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            note.write("mine");
        }
        WhisperModelStore store;
        std::optional<WhisperModelStore::DownloadEnd> end;
        QObject::connect(&store, &WhisperModelStore::downloadEnded,
                         [&](const QString&, WhisperModelStore::DownloadEnd e, const QString&) { end = e; });
        store.download(row.model);
        if (m_slow) {
            ASSERT_TRUE(waitUntil([&] {
                return QFileInfo::exists(folder + QStringLiteral("/ggml-tiny.bin.incomplete"));
            })) << row.name;
            if (row.how == How::cancelledFromSettings)
                store.deleteModel(row.model);
            else
                store.cancelDownload(row.model);
        }
        ASSERT_TRUE(waitUntil([&end] { return end.has_value(); })) << row.name;
        EXPECT_NE(end, WhisperModelStore::DownloadEnd::installed) << row.name;
        if (row.somethingElseInTheFolder) {
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("notes.txt")})
                << row.name;
        } else {
            EXPECT_FALSE(QFileInfo::exists(folder)) << row.name << ": the download left its folder behind";
        }
        EXPECT_EQ(store.modelState(row.model), LocalWhisperModelState::notDownloaded()) << row.name;
        serveTheModel();
    }
}
