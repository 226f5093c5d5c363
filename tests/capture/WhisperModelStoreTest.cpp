// SPDX-License-Identifier: MIT
// The Whisper models on disk against a local model hub, without an engine
// service: folders and sizes, and the steps a download and a deletion
// announce.
#include "WhisperModelHub.h"
#include "capture/WhisperModelStore.h"

#include <QFile>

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
    QObject::connect(&store, &WhisperModelStore::downloadStarted, [&](const QString& name) {
        events << QStringLiteral("started ") + name;
    });
    QObject::connect(&store, &WhisperModelStore::downloadEnded,
                     [&](const QString& name, WhisperModelStore::DownloadEnd end, const QString& error) {
                         const char* ends[] = { "installed", "cancelled", "failed" };
                         events << QStringLiteral("ended %1 %2 %3").arg(name, QLatin1String(ends[int(end)]),
                                                                        error.contains(QLatin1String("404")) ? QStringLiteral("404") : error);
                     });
    QObject::connect(&store, &WhisperModelStore::removingModel, [&](const QString& name) {
        events << QStringLiteral("removing ") + name;
    });
    QObject::connect(&store, &WhisperModelStore::modelDeleted, [&](const QString& name, const QString& error) {
        events << QStringLiteral("deleted %1 %2").arg(name, error);
    });

    store.download(kTiny);
    ASSERT_TRUE(waitUntil([&store] { return store.modelState(kTiny).kind() == LocalWhisperModelState::Kind::installed; }));
    store.download(kSmall);   // the hub answers 404
    ASSERT_TRUE(waitUntil([&store] { return !store.downloadingModelName(); }));
    const QFuture<void> deleted = store.deleteModel(kTiny);
    ASSERT_TRUE(waitForFuture(deleted));

    EXPECT_EQ(events, (QStringList { QStringLiteral("started ") + kTiny, QStringLiteral("ended %1 installed ").arg(kTiny),
                                     QStringLiteral("started ") + kSmall, QStringLiteral("ended %1 failed 404").arg(kSmall),
                                     QStringLiteral("removing ") + kTiny, QStringLiteral("deleted %1 ").arg(kTiny) }));
    EXPECT_EQ(store.modelState(kTiny), LocalWhisperModelState::notDownloaded());
    EXPECT_EQ(store.downloadedModelsSizeBytes(), 0);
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
