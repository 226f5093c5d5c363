// SPDX-License-Identifier: MIT
#pragma once

#include "history/TranscriptionHistoryItem.h"

#include <QList>
#include <QObject>

#include <optional>

namespace qrv {

// The history of recent dictations, newest first, at most the user's limit
// (1...50) after every addition. Persisted as one compact JSON array under
// "transcriptionHistoryItems" in the preferences file; recordings of dropped
// items are deleted. Main thread only.
//
// Reading is element by element: an item that cannot be read is skipped and
// logged, and the stored value as found is kept aside under
// "transcriptionHistoryItemsUnreadable" before the next save replaces it.
class TranscriptionHistoryStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionHistoryStore)
public:
    static inline const QString kStorageKey = QStringLiteral("transcriptionHistoryItems");
    static inline const QString kUnreadableKey = QStringLiteral("transcriptionHistoryItemsUnreadable");

    // The one store of the process, created on first use.
    static TranscriptionHistoryStore& shared();

    // A store over `storageKey` (tests make their own).
    explicit TranscriptionHistoryStore(const QString& storageKey = kStorageKey, QObject* parent = nullptr);

    const QList<TranscriptionHistoryItem>& items() const { return m_items; }
    QString storageKey() const { return m_storageKey; }

    std::optional<TranscriptionHistoryItem> add(const QString& rawText, const QString& text,
                                                RecognitionLanguage language,
                                                const std::optional<QUrl>& audioFileURL,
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
    // Writes the items; false when they could not be encoded or the file
    // could not be written whole (the previous file is then kept, and the
    // failure logged and announced). Callers that only keep going may ignore it.
    bool save(const QString& operation);

    // Recordings in `folder` that no item names were cut off from their
    // dictation (the app was ended while recording, or crashed): each one
    // that holds sound becomes an item of its own, oldest first, with no
    // text yet and its recording, dated by the file, so a retry can
    // recognise it; one without any sound is deleted. Returns the number of
    // items added. Runs at start, before any dictation.
    int recoverInterruptedRecordings(const QString& folder, int limit);

    static QList<TranscriptionHistoryItem> loadItems(const QString& key);
    static bool deleteAudioFiles(const QList<TranscriptionHistoryItem>& items, const QString& operation);

signals:
    void itemsChanged();

private:
    void setItems(QList<TranscriptionHistoryItem> items);

    QString m_storageKey;
    QList<TranscriptionHistoryItem> m_items;
};

} // namespace qrv
