// SPDX-License-Identifier: MIT
#include "history/TranscriptionHistoryStore.h"

#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "core/StorageFailures.h"
#include "platform/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestUtil.h"
#include "tests/core/ProcessRestart.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

using namespace qrv;

namespace {

QString makeRecording(const QString& name)
{
    const QString folder = AppPaths::dataFolder() + QStringLiteral("/Recordings");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly);
    file.write("RIFF");
    return file.fileName();
}

QString historyFile()
{
    return TranscriptionHistoryStore::filePath(TranscriptionHistoryStore::kStorageKey);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The history file once the store's queued writes are done.
QByteArray storedValue(TranscriptionHistoryStore& store)
{
    store.waitForWrites();
    return contentOf(historyFile());
}

// The history as an earlier version kept it: a value in the preferences file.
void storeValue(const QByteArray& data)
{
    auto settings = AppPaths::openSettings();
    settings->setValue(TranscriptionHistoryStore::kStorageKey, data);
    settings->sync();
}

// The history files beside the preferences (the file and what was kept aside).
QStringList historyFiles()
{
    const QFileInfo file(historyFile());
    return QDir(file.absolutePath()).entryList({file.fileName() + QLatin1Char('*')}, QDir::Files, QDir::Name);
}

class HistoryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto settings = AppPaths::openSettings();
        settings->clear();
        settings->sync();
        for (const QString& name : historyFiles())
            QFile::remove(QFileInfo(historyFile()).absolutePath() + QLatin1Char('/') + name);
    }
};

} // namespace

TEST_F(HistoryStore, AddingTrimsTextsAndSkipsEmptyItemsWithoutARecording)
{
    TranscriptionHistoryStore store;
    EXPECT_FALSE(
        store.add(QStringLiteral("  "), QStringLiteral("\n"), RecognitionLanguage::english, std::nullopt, {}, 10));
    EXPECT_TRUE(store.items().isEmpty());
    store.waitForWrites();
    EXPECT_FALSE(QFile::exists(historyFile()));

    const QUrl audio = QUrl::fromLocalFile(makeRecording(QStringLiteral("a.wav")));
    const auto pending = store.add(QString(), QString(), RecognitionLanguage::russian, audio, {}, 10);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->text, QString());
    EXPECT_TRUE(pending->hasAudioFile());

    const auto item = store.add(QStringLiteral(" raw\n"), QStringLiteral(" line one\nline two\n"),
                                RecognitionLanguage::english, std::nullopt, {}, 10);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, QStringLiteral("line one\nline two"));
    EXPECT_EQ(store.items().first().id, item->id);

    const QJsonArray stored = QJsonDocument::fromJson(storedValue(store)).array();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_FALSE(stored.at(0).toObject().contains(QStringLiteral("audioFileURL")));
    EXPECT_EQ(stored.at(0).toObject().value(QStringLiteral("projectFileMarkers")).toArray().size(), 0);
    EXPECT_TRUE(stored.at(1).toObject().contains(QStringLiteral("audioFileURL")));
}

TEST_F(HistoryStore, TheLimitDropsTheOldestItemAndDeletesItsRecording)
{
    TranscriptionHistoryStore store;
    const QString oldest = makeRecording(QStringLiteral("oldest.wav"));
    store.add(QStringLiteral("1"), QStringLiteral("1"), RecognitionLanguage::english, QUrl::fromLocalFile(oldest), {},
              3);
    store.add(QStringLiteral("2"), QStringLiteral("2"), RecognitionLanguage::english, std::nullopt, {}, 3);
    store.add(QStringLiteral("3"), QStringLiteral("3"), RecognitionLanguage::english, std::nullopt, {}, 3);
    store.add(QStringLiteral("4"), QStringLiteral("4"), RecognitionLanguage::english, std::nullopt, {}, 3);
    ASSERT_EQ(store.items().size(), 3);
    EXPECT_EQ(store.items().at(0).text, QStringLiteral("4"));
    EXPECT_EQ(store.items().at(2).text, QStringLiteral("2"));
    EXPECT_FALSE(QFile::exists(oldest));
    EXPECT_EQ(QJsonDocument::fromJson(storedValue(store)).array().size(), 3);

    store.trim(0);
    EXPECT_EQ(store.items().size(), 1);
}

TEST_F(HistoryStore, ARecordingOutsideTheAppFoldersIsNeverDeleted)
{
    TranscriptionHistoryStore store;
    const QString outside = QDir::homePath() + QStringLiteral("/keep-me.wav");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto item = store.add(QString(), QString(), RecognitionLanguage::english, QUrl::fromLocalFile(outside), {},
                                10);
    EXPECT_TRUE(store.deleteItem(item->id));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(HistoryStore, UpdatesKeepIdentityDateRecordingMarkersAndPosition)
{
    TranscriptionHistoryStore store;
    const ProjectFileMarker marker{QUuid::createUuid(), DictationInsertionMarkerKind::ClipboardText,
                                   QString(),           QStringLiteral("Clipboard"),
                                   QStringLiteral("x"), 1.5};
    const auto first = store.add(QString(), QString(), RecognitionLanguage::ukrainian,
                                 QUrl::fromLocalFile(makeRecording(QStringLiteral("u.wav"))), {marker}, 10);
    store.add(QStringLiteral("b"), QStringLiteral("b"), RecognitionLanguage::english, std::nullopt, {}, 10);

    store.update(first->id, QStringLiteral(" raw "), QStringLiteral(" final "), std::nullopt);
    auto updated = store.item(first->id);
    EXPECT_EQ(store.items().at(1).id, first->id);
    EXPECT_EQ(updated->rawText, QStringLiteral("raw"));
    EXPECT_EQ(updated->text, QStringLiteral("final"));
    EXPECT_EQ(updated->language, RecognitionLanguage::ukrainian);
    EXPECT_EQ(updated->createdAt, first->createdAt);
    EXPECT_EQ(updated->audioFileURL, first->audioFileURL);
    EXPECT_EQ(updated->projectFileMarkers, ProjectFileMarkers{marker});

    store.update(first->id, QStringLiteral("r"), QStringLiteral("t"), RecognitionLanguage::russian);
    EXPECT_EQ(store.item(first->id)->language, RecognitionLanguage::russian);
    store.update(first->id, QStringLiteral("  better  "));
    EXPECT_EQ(store.item(first->id)->text, QStringLiteral("better"));
    EXPECT_EQ(store.item(first->id)->rawText, QStringLiteral("r"));

    // Unknown ids change and write nothing.
    const QByteArray before = storedValue(store);
    QSignalSpy changed(&store, &TranscriptionHistoryStore::itemsChanged);
    store.update(QUuid::createUuid(), QStringLiteral("x"));
    EXPECT_TRUE(store.deleteItem(QUuid::createUuid()));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(storedValue(store), before);

    // What was written reads back equal.
    TranscriptionHistoryStore reread;
    EXPECT_EQ(reread.items(), store.items());
}

TEST_F(HistoryStore, ClearingAnEmptyHistoryWritesAnEmptyArray)
{
    TranscriptionHistoryStore store;
    EXPECT_TRUE(store.clearAll());
    EXPECT_EQ(storedValue(store), QByteArray("[]"));
}

TEST_F(HistoryStore, OlderItemsWithoutRawTextOrMarkersReadWithDefaults)
{
    storeValue(
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"hello","createdAt":700000000.5,"language":"ru"}])");
    TranscriptionHistoryStore store;
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items().first().rawText, QStringLiteral("hello"));
    EXPECT_TRUE(store.items().first().projectFileMarkers.isEmpty());
    EXPECT_FALSE(store.items().first().audioFileURL.has_value());
}

TEST_F(HistoryStore, ACancelledDictationIsStoredAsSuchAndOlderItemsAreNotCancelled)
{
    {
        TranscriptionHistoryStore store;
        const auto cancelled = store.add(QString(), QString(), RecognitionLanguage::english,
                                         QUrl::fromLocalFile(makeRecording(QStringLiteral("cancelled.wav"))), {}, 10);
        ASSERT_TRUE(cancelled);
        const auto finished = store.add(QStringLiteral("done"), QStringLiteral("done"), RecognitionLanguage::english,
                                        std::nullopt, {}, 10);
        ASSERT_TRUE(finished);
        store.markCancelled(cancelled->id);
        // Only a cancelled item carries the key: other items keep their stored form.
        const QJsonArray stored = QJsonDocument::fromJson(storedValue(store)).array();
        ASSERT_EQ(stored.size(), 2);
        EXPECT_FALSE(stored.at(0).toObject().contains(QStringLiteral("cancelled")));
        EXPECT_EQ(stored.at(1).toObject().value(QStringLiteral("cancelled")), QJsonValue(true));
    }
    TranscriptionHistoryStore reread;
    ASSERT_EQ(reread.items().size(), 2);
    EXPECT_FALSE(reread.items().at(0).cancelled);
    EXPECT_TRUE(reread.items().at(1).cancelled);
    EXPECT_TRUE(reread.items().at(1).hasAudioFile());
}

TEST_F(HistoryStore, OneUnreadableItemIsSkippedLoggedAndKeptAsideInsteadOfLosingTheHistory)
{
    const QByteArray data =
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"kept","createdAt":1,"language":"en"},)"
        R"({"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","text":"bad","createdAt":2,"language":"de"}])";
    storeValue(data);
    TranscriptionHistoryStore store;
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items().first().text, QStringLiteral("kept"));
    EXPECT_EQ(contentOf(historyFile() + QStringLiteral(".unreadable")), data);

    const QStringList lines = DiagnosticLog::readLastLines(10);
    ASSERT_FALSE(lines.isEmpty());
    const auto entry = DiagnosticLog::Entry::fromJsonLine(lines.last().toUtf8());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->action, QStringLiteral("history.load.decode"));
    EXPECT_EQ(entry->context->value(QStringLiteral("byteCount")), QString::number(data.size()));
}

TEST_F(HistoryStore, AMarkerThatCannotBeEncodedFailsTheSaveAndKeepsTheStoredList)
{
    TranscriptionHistoryStore store;
    store.add(QStringLiteral("a"), QStringLiteral("a"), RecognitionLanguage::english, std::nullopt, {}, 10);
    const QByteArray before = storedValue(store);
    ProjectFileMarker broken{QUuid::createUuid(), DictationInsertionMarkerKind::ProjectFile,
                             QStringLiteral("p"), QStringLiteral("p"),
                             std::nullopt,        std::numeric_limits<double>::quiet_NaN()};
    store.add(QStringLiteral("b"), QStringLiteral("b"), RecognitionLanguage::english, std::nullopt, {broken}, 10);
    EXPECT_EQ(store.items().size(), 2);
    EXPECT_EQ(storedValue(store), before);
    EXPECT_FALSE(store.save(QStringLiteral("history.item.add")));
}

TEST_F(HistoryStore, AHistoryValueThatReadsAsTextIsKeptAsideAndLoggedInsteadOfBeingDropped)
{
    struct Row {
        const char* name;
        QByteArray fileLine; // the line in the preferences file
    };
    const Row rows[] = {
        {"a value written as plain text", "transcriptionHistoryItems=just some words\n"},
        {"a value cut short in the file",
         "transcriptionHistoryItems=\"@ByteArray([{\\\"id\\\":\\\"6F9619FF-8B86-D011-B42D-00C04FC964FF\\\",\\\"te\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            QFile file(AppPaths::settingsFilePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[General]\n" + row.fileLine);
        }
        const QVariant found = AppPaths::openSettings()->value(TranscriptionHistoryStore::kStorageKey);
        ASSERT_TRUE(found.isValid());
        const QByteArray foundBytes = found.typeId() == QMetaType::QByteArray ? found.toByteArray()
                                                                              : found.toString().toUtf8();
        TranscriptionHistoryStore store;
        EXPECT_TRUE(store.items().isEmpty());
        const QString aside = historyFile() + QStringLiteral(".unreadable");
        EXPECT_EQ(contentOf(aside), foundBytes);
        bool decodeLogged = false;
        for (const QString& line : DiagnosticLog::readLastLines(5)) {
            const auto entry = DiagnosticLog::Entry::fromJsonLine(line.toUtf8());
            decodeLogged = decodeLogged || (entry && entry->action == QStringLiteral("history.load.decode"));
        }
        EXPECT_TRUE(decodeLogged);

        // The next save replaces the list; what was kept aside stays.
        store.add(QStringLiteral("new"), QStringLiteral("new"), RecognitionLanguage::english, std::nullopt, {}, 10);
        store.waitForWrites();
        EXPECT_EQ(contentOf(aside), foundBytes);
        SetUp();
    }
}

TEST_F(HistoryStore, ASaveOnAFullDiskReportsFailureAndKeepsTheStoredHistory)
{
    TranscriptionHistoryStore store;
    store.add(QString(200'000, QLatin1Char('a')), QString(200'000, QLatin1Char('a')), RecognitionLanguage::english,
              std::nullopt, {}, 10);
    const QByteArray before = storedValue(store);
    StorageFailures::shared().takePending();

    bool saved = true;
    {
        test::FileSizeLimit disk(300 * 1024);
        store.add(QString(100'000, QLatin1Char('b')), QStringLiteral("b"), RecognitionLanguage::english, std::nullopt,
                  {}, 10);
        saved = store.save(QStringLiteral("history.test.save"));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(store.items().size(), 2) << "the items stay in memory for the next save";
    EXPECT_EQ(contentOf(historyFile()), before);
    EXPECT_EQ(StorageFailures::shared().takePending(), QList<StorageFailures::Kind>{StorageFailures::Kind::diskFull});

    // With room again, the next save writes everything.
    EXPECT_TRUE(store.save(QStringLiteral("history.test.save")));
    test::restartFromDisk();
    EXPECT_EQ(TranscriptionHistoryStore::loadItems(TranscriptionHistoryStore::kStorageKey).size(), 2);
}

TEST_F(HistoryStore, ARecordingCutOffFromItsDictationComesBackAsAnItemWaitingForRecognition)
{
    const QString folder = AppPaths::dataFolder() + QStringLiteral("/audio");
    QDir().mkpath(folder);
    auto wav = [&](const QString& name, int dataBytes, const QDateTime& time) {
        QFile file(folder + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("RIFF") + QByteArray(40, '\0') + QByteArray(dataBytes, '\1'));
        file.flush();
        file.setFileTime(time, QFileDevice::FileModificationTime);
        return file.fileName();
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TranscriptionHistoryStore store;
    const QString kept = wav(QStringLiteral("KNOWN.wav"), 3200, now.addSecs(-300));
    store.add(QStringLiteral("known"), QStringLiteral("known"), RecognitionLanguage::english, QUrl::fromLocalFile(kept),
              {}, 10);
    const QString older = wav(QStringLiteral("OLDER.wav"), 3200, now.addSecs(-200));
    const QString newer = wav(QStringLiteral("NEWER.wav"), 3200, now.addSecs(-100));
    const QString silent = wav(QStringLiteral("EMPTY.wav"), 0, now.addSecs(-50));

    EXPECT_EQ(store.recoverInterruptedRecordings(folder, 10), 2);
    // Newest first, by the time each recording was last written.
    ASSERT_EQ(store.items().size(), 3);
    EXPECT_EQ(store.items().at(0).text, QStringLiteral("known"));
    EXPECT_EQ(store.items().at(1).audioFileURL, QUrl::fromLocalFile(newer));
    EXPECT_EQ(store.items().at(2).audioFileURL, QUrl::fromLocalFile(older));
    EXPECT_TRUE(store.items().at(1).text.isEmpty()) << "waiting for recognition";
    EXPECT_EQ(store.items().at(1).createdAt.toSecsSinceEpoch(), now.addSecs(-100).toSecsSinceEpoch());
    EXPECT_FALSE(QFile::exists(silent)) << "a recording without sound is cleaned away";

    // Stored, and not found again at the next start.
    store.waitForWrites();
    TranscriptionHistoryStore reopened;
    EXPECT_EQ(reopened.items().size(), 3);
    EXPECT_EQ(reopened.recoverInterruptedRecordings(folder, 10), 0);
}

namespace {

// Puts the preferences file an earlier version left in place (its history
// inside, under "transcriptionHistoryItems").
void installEarlierPreferences()
{
    const QString path = AppPaths::settingsFilePath();
    QFile::remove(path);
    ASSERT_TRUE(
        QFile::copy(test::sourceDir() + QStringLiteral("/tests/history/fixtures/earlier-preferences.conf"), path));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    test::restartFromDisk(); // the preferences are read anew from the file
}

const QUuid kEarlierRussianItem = QUuid(QStringLiteral("3B1F6C2E-5D7A-4E21-9C0B-8A4D2F6E1B01"));

} // namespace

TEST_F(HistoryStore, TheHistoryOfAnEarlierVersionMovesIntoItsOwnFileAndLeavesThePreferences)
{
    installEarlierPreferences();
    {
        TranscriptionHistoryStore store;
        ASSERT_EQ(store.items().size(), 2);
        const TranscriptionHistoryItem& russian = store.items().first();
        EXPECT_EQ(russian.id, kEarlierRussianItem);
        EXPECT_EQ(russian.text, QStringLiteral("Открой файл `README.md`."));
        EXPECT_EQ(russian.rawText, QStringLiteral("открой файл readme"));
        EXPECT_EQ(russian.language, RecognitionLanguage::russian);
        ASSERT_EQ(russian.projectFileMarkers.size(), 1);
        EXPECT_EQ(russian.projectFileMarkers.first().insertionText, QStringLiteral("npm test"));
        EXPECT_EQ(store.items().at(1).text, QStringLiteral("Push the branch to GitHub."));

        // The file holds the items; the preferences keep everything else.
        EXPECT_EQ(QJsonDocument::fromJson(storedValue(store)).array().size(), 2);
        const QByteArray preferences = contentOf(AppPaths::settingsFilePath());
        EXPECT_FALSE(preferences.contains("transcriptionHistoryItems"));
        for (const char* kept : {"alwaysOnTop=true\n", "interfaceLanguage=ru\n", "transcriptionHistoryLimit=20\n"})
            EXPECT_TRUE(preferences.contains(kept)) << kept;

        // A dictation now rewrites the history file, not the preferences.
        store.add(QStringLiteral("new"), QStringLiteral("new"), RecognitionLanguage::english, std::nullopt, {}, 10);
        EXPECT_EQ(QJsonDocument::fromJson(storedValue(store)).array().size(), 3);
        EXPECT_EQ(contentOf(AppPaths::settingsFilePath()), preferences);
    }
    // The next start reads the file.
    TranscriptionHistoryStore reopened;
    ASSERT_EQ(reopened.items().size(), 3);
    EXPECT_EQ(reopened.items().at(1).id, kEarlierRussianItem);
}

TEST_F(HistoryStore, AMoveThatCannotWriteTheHistoryFileKeepsTheHistoryInThePreferencesUntilItCan)
{
    installEarlierPreferences();
    const QByteArray before = contentOf(AppPaths::settingsFilePath());
    StorageFailures::shared().takePending();
    {
        TranscriptionHistoryStore store(TranscriptionHistoryStore::kStorageKey, nullptr,
                                        [](const QString&, const QByteArray&) {
                                            return AtomicFile::Result{ENOSPC, QStringLiteral("write")};
                                        });
        EXPECT_EQ(store.items().size(), 2) << "the history is there all the same";
        EXPECT_EQ(StorageFailures::shared().takePending(),
                  QList<StorageFailures::Kind>{StorageFailures::Kind::diskFull});
    }
    EXPECT_FALSE(QFile::exists(historyFile()));
    EXPECT_EQ(contentOf(AppPaths::settingsFilePath()), before) << "the earlier history stays where it was";

    // With room, the next start moves it.
    TranscriptionHistoryStore store;
    EXPECT_EQ(store.items().size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(contentOf(historyFile())).array().size(), 2);
    EXPECT_FALSE(contentOf(AppPaths::settingsFilePath()).contains("transcriptionHistoryItems"));
}

namespace {

// A write of the history file that waits until the test lets it go, and
// counts what it wrote.
struct HeldWrites {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0;
    QList<QByteArray> written;

    HistoryFileWriter::WriteFunction function()
    {
        return [this](const QString& path, const QByteArray& data) {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            written.append(data);
            return AtomicFile::write(path, data);
        };
    }
    void waitForStart(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= count; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

} // namespace

TEST_F(HistoryStore, ADictationsChangesNeverWaitForTheDiskAndOnlyTheNewestQueuedListIsWritten)
{
    HeldWrites held;
    TranscriptionHistoryStore store(TranscriptionHistoryStore::kStorageKey, nullptr, held.function());
    // The disk holds the first write: each change below returns all the same.
    const auto pending = store.add(QString(), QString(), RecognitionLanguage::english,
                                   QUrl::fromLocalFile(makeRecording(QStringLiteral("held.wav"))), {}, 10);
    held.waitForStart(1);
    store.update(pending->id, QStringLiteral("raw"), QStringLiteral("final"), std::nullopt);
    store.add(QStringLiteral("second"), QStringLiteral("second"), RecognitionLanguage::english, std::nullopt, {}, 10);
    EXPECT_EQ(store.items().size(), 2);
    EXPECT_EQ(store.item(pending->id)->text, QStringLiteral("final"));
    EXPECT_FALSE(QFile::exists(historyFile())) << "nothing is on disk yet";

    held.release();
    store.waitForWrites();
    ASSERT_EQ(held.written.size(), 2) << "the write under way, then the newest list; the one between is skipped";
    EXPECT_EQ(QJsonDocument::fromJson(held.written.first()).array().size(), 1);
    EXPECT_EQ(contentOf(historyFile()), held.written.last());
    TranscriptionHistoryStore reread;
    EXPECT_EQ(reread.items(), store.items());
}

TEST_F(HistoryStore, AFailedWriteOfADictationIsReportedOnTheMainThreadAndTheNextSaveWritesEverything)
{
    struct Row {
        const char* name;
        int errorNumber;
        StorageFailures::Kind kind;
    };
    const Row rows[] = {
        {"a full disk", ENOSPC, StorageFailures::Kind::diskFull},
        {"a disk that fails", EIO, StorageFailures::Kind::writeFailed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        std::atomic<bool> failing{true};
        TranscriptionHistoryStore store(TranscriptionHistoryStore::kStorageKey, nullptr,
                                        [&](const QString& path, const QByteArray& data) {
                                            if (failing)
                                                return AtomicFile::Result{row.errorNumber, QStringLiteral("write")};
                                            return AtomicFile::write(path, data);
                                        });
        StorageFailures::shared().takePending();
        store.add(QStringLiteral("lost?"), QStringLiteral("lost?"), RecognitionLanguage::english, std::nullopt, {}, 10);
        // The report comes through the event loop, as after a real dictation.
        QList<StorageFailures::Kind> reported;
        ASSERT_TRUE(test::waitUntil([&] {
            reported += StorageFailures::shared().takePending();
            return !reported.isEmpty();
        }));
        EXPECT_EQ(reported, QList<StorageFailures::Kind>{row.kind});
        const auto entry = DiagnosticLog::Entry::fromJsonLine(DiagnosticLog::readLastLines(1).value(0).toUtf8());
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->action, QStringLiteral("history.item.add"));
        EXPECT_FALSE(QFile::exists(historyFile()));
        EXPECT_EQ(store.items().size(), 1) << "the item stays in memory";

        failing = false;
        EXPECT_TRUE(store.save(QStringLiteral("history.test.save")));
        EXPECT_EQ(QJsonDocument::fromJson(contentOf(historyFile())).array().size(), 1);
    }
}
