// SPDX-License-Identifier: MIT
#pragma once

#include "history/TranscriptionHistoryItem.h"
#include "history/ui/RecordingDownload.h"
#include "widgets/Confirmation.h"
#include "widgets/DelayedWork.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrv {

class AppSettings;
class TranscriptionHistoryStore;

// What the history list is built with; everything outlives the view.
struct HistoryViewParts {
    TranscriptionHistoryStore& store;
    AppSettings& settings;
    // The questions of the list (deleting an item, clearing it all).
    PresentConfirmation confirm = messageBoxConfirmation();
    // Where a recording is saved and how a failed save is told; unset, a
    // file dialog and a message box over the list.
    ChooseSaveFile chooseSaveFile = {};
    ShowFileError showFileError = {};
    // The delay of the "copied" mark.
    RunAfter runAfter = timerRunAfter();
    // Why the last retry of an item failed, when it did, for retries that
    // ended before this list was opened; unset, only retries finished while
    // the list is open are told on their cards.
    std::function<std::optional<QString>(const QUuid& id)> retryFailure = {};
};

// The list of recent dictations shown in the main window's history popup:
// newest first, one card per item with copy (click on the text), retry,
// improve, download, report and delete; a header with the count against the
// limit and a clear-all button; a privacy note below; and a handle on the
// right edge that makes the list 510 to 760 wide. Its state (busy items,
// width, pending deletion, "copied" mark) lives only as long as the widget:
// the owner makes a new one for each opening. What the list cannot do
// itself (copying, the work of a retry or an improvement, a report, a
// toast) it asks of whoever made it, by signals.
class TranscriptionHistoryView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionHistoryView)
public:
    static constexpr int kMinimumWidth = 510;
    static constexpr int kMaximumWidth = 760;
    static constexpr int kHeight = 360;
    static constexpr std::chrono::milliseconds kCopiedLabelDuration{1500};
    // The "copied" mark fades in and out with an ease-in-out of this length.
    static constexpr int kCopiedFadeMilliseconds = 350;

    explicit TranscriptionHistoryView(HistoryViewParts parts, QWidget* parent = nullptr);
    ~TranscriptionHistoryView() override;

    int historyWidth() const { return m_width; }
    void setHistoryWidth(int width); // clamped to 510...760

    void copyItem(const TranscriptionHistoryItem& item);
    void retryItem(const TranscriptionHistoryItem& item);
    void improveItem(const TranscriptionHistoryItem& item);
    void downloadItem(const TranscriptionHistoryItem& item);
    void requestDelete(const QUuid& id);
    void confirmPendingDelete();
    void cancelPendingDelete();
    void clearAllHistory();
    // The work asked for by retryRequested or improveRequested has finished
    // for the item, whatever its outcome: its card is no longer busy. A
    // retry that failed gives its failure, which the card then shows in
    // place of its "failed" text.
    void finishRetry(const QUuid& id, const std::optional<QString>& failure = std::nullopt);
    void finishImprove(const QUuid& id);

    const QSet<QUuid>& retryingItemIDs() const { return m_retrying; }
    const QSet<QUuid>& improvingItemIDs() const { return m_improving; }
    const std::optional<QUuid>& pendingDeleteItemID() const { return m_pendingDelete; }
    const std::optional<QUuid>& copiedItemID() const { return m_copiedItemID; }

    // The card of an item, or nullptr when the list does not show it.
    QWidget* rowFor(const QUuid& id) const;

signals:
    void historyWidthChanged(int width);
    // The text of a card was clicked: `text` goes to the clipboard.
    void copyRequested(const QString& text);
    // The item's recording should be recognised again, or its text
    // improved; the card stays busy until finishRetry or finishImprove.
    void retryRequested(const qrv::TranscriptionHistoryItem& item);
    void improveRequested(const qrv::TranscriptionHistoryItem& item);
    // The item should be reported as badly recognised.
    void reportRequested(const qrv::TranscriptionHistoryItem& item);
    // A short message for the app's toast (a deletion that failed).
    void toastRequested(const QString& message);

private:
    void rebuild();
    void refreshHeader();
    QWidget* makeRow(const TranscriptionHistoryItem& item);
    void hideCopiedMark(const QUuid& id);
    std::optional<QString> lastRetryFailure(const QUuid& id) const;
    void showDeleteFailedToast();
    QString text(const char* key) const;

    HistoryViewParts m_parts;
    TranscriptionHistoryStore& m_store;
    AppSettings& m_settings;
    QSet<QUuid> m_retrying;
    QHash<QUuid, QString> m_retryFailures;
    QSet<QUuid> m_improving;
    std::optional<QUuid> m_pendingDelete;
    std::optional<QUuid> m_copiedItemID;
    quint64 m_copiedGeneration = 0;
    int m_width = kMinimumWidth;
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);

    QLabel* m_title;
    QLabel* m_count;
    QPushButton* m_clearAll;
    QScrollArea* m_scroll;
    QWidget* m_listHost;
    QVBoxLayout* m_list;
    QLabel* m_empty;
    QLabel* m_footer;
    QWidget* m_handle;
    QHash<QUuid, QWidget*> m_rows;
};

} // namespace qrv
