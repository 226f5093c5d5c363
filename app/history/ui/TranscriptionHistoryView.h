// SPDX-License-Identifier: MIT
#pragma once

#include "history/TranscriptionHistoryItem.h"
#include "history/ui/RecordingDownload.h"
#include "widgets/Confirmation.h"
#include "widgets/DelayedWork.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrv {

class AppSettings;
class TranscriptionHistoryStore;

// What the history list asks of its owner. `retry` and `improve` call
// `done` when the work for the item has finished, whatever its outcome.
struct HistoryViewActions {
    std::function<void(const QString& text)> copy;
    std::function<void(const TranscriptionHistoryItem& item, std::function<void()> done)> retry;
    std::function<void(const TranscriptionHistoryItem& item, std::function<void()> done)> improve;
    std::function<void(const TranscriptionHistoryItem& item)> report;
    std::function<void(const QString& message)> showToast;
    ChooseSaveFile chooseSaveFile;
    ShowFileError showFileError;
    PresentConfirmation confirm;
    RunAfter runAfter = timerRunAfter();
};

// The list of recent dictations shown in the main window's history popup:
// newest first, one card per item with copy (click on the text), retry,
// improve, download, report and delete; a header with the count against the
// limit and a clear-all button; a privacy note below; and a handle on the
// right edge that makes the list 510 to 760 wide. Its state (busy items,
// width, pending deletion, "copied" mark) lives only as long as the widget:
// the owner makes a new one for each opening.
class TranscriptionHistoryView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionHistoryView)
public:
    static constexpr int kMinimumWidth = 510;
    static constexpr int kMaximumWidth = 760;
    static constexpr int kHeight = 360;
    static constexpr std::chrono::milliseconds kCopiedLabelDuration{1500};

    TranscriptionHistoryView(TranscriptionHistoryStore& store, AppSettings& settings, HistoryViewActions actions,
                             QWidget* parent = nullptr);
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

    const QSet<QUuid>& retryingItemIDs() const { return m_retrying; }
    const QSet<QUuid>& improvingItemIDs() const { return m_improving; }
    const std::optional<QUuid>& pendingDeleteItemID() const { return m_pendingDelete; }
    const std::optional<QUuid>& copiedItemID() const { return m_copiedItemID; }

    // The card of an item, or nullptr when the list does not show it.
    QWidget* rowFor(const QUuid& id) const;

signals:
    void historyWidthChanged(int width);

private:
    void rebuild();
    void refreshHeader();
    QWidget* makeRow(const TranscriptionHistoryItem& item);
    void showDeleteFailedToast();
    QString text(const char* key) const;

    TranscriptionHistoryStore& m_store;
    AppSettings& m_settings;
    HistoryViewActions m_actions;
    QSet<QUuid> m_retrying;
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
