// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"
#include "history/TranscriptionHistoryItem.h"
#include "widgets/DelayedWork.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qrv {

class AppSettings;
class Clipboard;
class DictationCoordinator;
class ActionButton;
class TranscriptionHistoryStore;
class TranscriptionTextView;

// What the main window is doing with the shown result: while it retries or
// improves it, the actions that would change it are off and the busy one
// spins.
enum class ResultActivity {
    none,
    retrying,
    improving,
};

// The result of the last dictation in the state area: the text as a
// click-to-copy block, the coordinator's status line (wrapped, whole; green
// only for what went through), and the five actions on the dictation's
// history item (retry, improve, download audio, report a problem, delete).
// Parts are updated in place, so a hover or "copied" hint survives a change
// of the status line. The actions are signals with the item they act on;
// the main window carries them out.
class ResultCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultCard)
public:
    // The text goes to `clipboard` when clicked (null: the desktop's own).
    ResultCard(const AppSettings& settings, const DictationCoordinator& coordinator,
               const TranscriptionHistoryStore& history, Clipboard* clipboard, RunAfter runAfter,
               QWidget* parent = nullptr);

    // Shows `text` and the actions of the coordinator's current history item.
    void refresh(const QString& text, ResultActivity activity);

    TranscriptionTextView* textView() const { return m_textView; }
    QLabel* statusLabel() const { return m_status; }
    ActionButton* button(const QString& objectName) const;
    bool hasActionsRow() const;

signals:
    void retryRequested(const TranscriptionHistoryItem& item);
    void improveRequested(const TranscriptionHistoryItem& item);
    void downloadRequested(const TranscriptionHistoryItem& item);
    void reportRequested(const TranscriptionHistoryItem& item);
    void deleteRequested(const QUuid& id);

private:
    QString text(const char* key) const;
    bool isSuccessStatus(const QString& status) const;
    void showStatus(const QString& status);

    const AppSettings& m_settings;
    const DictationCoordinator& m_coordinator;
    const TranscriptionHistoryStore& m_history;
    Clipboard* m_clipboard;
    RunAfter m_runAfter;
    QVBoxLayout* m_column;
    TranscriptionTextView* m_textView = nullptr;
    QString m_shownText;
    MarkdownFormattingMode m_shownMode = MarkdownFormattingMode::plain;
    int m_shownLanguage = -1;
    QLabel* m_status;
    QWidget* m_actions;
    ActionButton* m_retry;
    ActionButton* m_improve;
    ActionButton* m_download;
    ActionButton* m_report;
    ActionButton* m_delete;
    std::optional<TranscriptionHistoryItem> m_item;
};

} // namespace qrv
