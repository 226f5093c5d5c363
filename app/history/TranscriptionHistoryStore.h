// SPDX-License-Identifier: MIT
#pragma once

#include "history/HistoryFileWriter.h"
#include "history/TranscriptionHistoryItem.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace qrv {

// The history of recent dictations, newest first, at most the user's limit
// (1...50) after every addition; recordings of dropped items are deleted.
// Main thread only.
//
// Persisted as one compact JSON array in a file of its own beside the
// preferences file, "<storage key>.json" ("transcriptionHistoryItems.json"),
// so a dictation rewrites only the history, not every preference. Changes
// made during a dictation (add, update, markCancelled, trim) are written on
// the store's writer thread: the change is in items() at once and the paste
// never waits for the disk. Each write replaces the file whole or not at all;
// a failed one keeps the previous file and is logged and announced
// (StorageFailures) on the main thread, and the items stay in memory for the
// next save. save(), deleteItem() and clearAll() wait for their write and
// say how it went. The writes still queued are finished before the store
// goes away.
//
// Earlier versions kept the array under the storage key in the preferences
// file. When the store's file does not exist yet, the array found there is
// read, written to the file and, once the file is written, removed from the
// preferences; until then it stays where it was.
//
// Reading is element by element: an item that cannot be read is skipped and
// logged, and what was stored, as found, is kept aside beside the file as
// "<file>.unreadable" (with the time appended when an earlier, different
// copy is there) before the next save replaces it.
class TranscriptionHistoryStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionHistoryStore)
public:
    static inline const QString kStorageKey = QStringLiteral("transcriptionHistoryItems");
    static inline const QString kUnreadableKey = QStringLiteral("transcriptionHistoryItemsUnreadable");

    // A store over `storageKey` (tests make their own). `write` replaces the
    // file writer's atomic write (tests hold it back or make it fail).
    explicit TranscriptionHistoryStore(const QString& storageKey = kStorageKey, QObject* parent = nullptr,
                                       HistoryFileWriter::WriteFunction write = {});
    ~TranscriptionHistoryStore() override;

    const QList<TranscriptionHistoryItem>& items() const { return m_items; }
    QString storageKey() const { return m_storageKey; }

    std::optional<TranscriptionHistoryItem> add(const QString& rawText, const QString& text,
                                                RecognitionLanguage language, const std::optional<QUrl>& audioFileURL,
                                                const ProjectFileMarkers& markers, int limit);
    void trim(int limit);
    void update(const QUuid& id, const QString& rawText, const QString& text,
                std::optional<RecognitionLanguage> language);
    void update(const QUuid& id, const QString& text);
    // Marks an item whose dictation was cancelled before recognition.
    void markCancelled(const QUuid& id);
    std::optional<TranscriptionHistoryItem> item(const std::optional<QUuid>& id) const;
    bool deleteItem(const QUuid& id);
    bool clearAll();
    // Writes the items and waits for the write; false when they could not be
    // encoded or the file could not be written whole (the previous file is
    // then kept, and the failure logged and announced). Callers that only
    // keep going may ignore it.
    bool save(const QString& operation);
    // Returns once every queued write has finished, its failures reported.
    void waitForWrites();

    // Recordings in `folder` that no item names were cut off from their
    // dictation (the app was ended while recording, or crashed): each one
    // that holds sound becomes an item of its own, oldest first, with no
    // text yet and its recording, dated by the file, so a retry can
    // recognise it; one without any sound is deleted. Returns the number of
    // items added. Runs at start, before any dictation.
    int recoverInterruptedRecordings(const QString& folder, int limit);

    // The history file of `storageKey`: "<preferences folder>/<key>.json".
    static QString filePath(const QString& storageKey);
    // Reads the items of `storageKey` from its file, or from the preferences
    // file when there is no history file yet (see above).
    static QList<TranscriptionHistoryItem> loadItems(const QString& key);
    static bool deleteAudioFiles(const QList<TranscriptionHistoryItem>& items, const QString& operation);

signals:
    void itemsChanged();

private:
    // loadItems, moving an earlier version's history with `write` (the
    // atomic write when empty).
    static QList<TranscriptionHistoryItem> load(const QString& key, const HistoryFileWriter::WriteFunction& write);
    void setItems(QList<TranscriptionHistoryItem> items);
    // The items as stored; nothing (the failure logged) when one cannot be encoded.
    std::optional<QByteArray> encode(const QString& operation) const;
    // Queues a write of the items and returns at once.
    void saveInBackground(const QString& operation);
    // Reports the failed writes finished so far; false when the last one failed.
    bool reportFinishedWrites();

    QString m_storageKey;
    QList<TranscriptionHistoryItem> m_items;
    std::unique_ptr<HistoryFileWriter> m_writer;
    bool m_lastWriteOk = true;
};

} // namespace qrv
