// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"
#include "history/TranscriptionHistoryItem.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qrv {

class ContentView;
class ResultActionButton;
class TranscriptionTextView;

// The result of the last dictation in the state area: the text as a
// click-to-copy block, the coordinator's short status line, and the five
// actions on the dictation's history item (retry, improve, download audio,
// report a problem, delete). Parts are updated in place, so a hover or
// "copied" hint survives a change of the status line.
class ResultCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultCard)
public:
    explicit ResultCard(ContentView& view, QWidget* parent = nullptr);

    void refresh(const QString& text);

    TranscriptionTextView* textView() const { return m_textView; }
    QLabel* statusLabel() const { return m_status; }
    ResultActionButton* button(const QString& objectName) const;
    bool hasActionsRow() const;

private:
    ContentView& m_view;
    QVBoxLayout* m_column;
    TranscriptionTextView* m_textView = nullptr;
    QString m_shownText;
    MarkdownFormattingMode m_shownMode = MarkdownFormattingMode::plain;
    int m_shownLanguage = -1;
    QLabel* m_status;
    QWidget* m_actions;
    ResultActionButton* m_retry;
    ResultActionButton* m_improve;
    ResultActionButton* m_download;
    ResultActionButton* m_report;
    ResultActionButton* m_delete;
    std::optional<TranscriptionHistoryItem> m_item;
};

} // namespace qrv
