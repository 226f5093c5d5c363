// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"
#include "widgets/DelayedWork.h"

#include <QWidget>

class QLabel;

namespace qrv {

class Clipboard;

// A framed block of dictated text that copies itself on a click: the text
// goes to the clipboard in the formatting mode given, and a small hint in the
// bottom-trailing corner says "click to copy" while hovered, then "copied"
// for 2 s after a click.
class TranscriptionTextView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionTextView)
public:
    static constexpr std::chrono::milliseconds kCopiedHintDuration{2000};

    TranscriptionTextView(QString text, QString copiedText, QString clickToCopyText, MarkdownFormattingMode markdownMode,
                          Clipboard& clipboard, RunAfter runAfter = timerRunAfter(), QWidget* parent = nullptr);

    QString text() const { return m_text; }
    bool isHovered() const { return m_hovered; }
    bool isShowingCopiedHint() const { return m_showCopiedHint; }
    // The hint's text while it is shown; empty when no hint is shown.
    QString hintText() const;

    void copyToPasteboard();

signals:
    void copied();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateHint();

    QString m_text;
    QString m_copiedText;
    QString m_clickToCopyText;
    MarkdownFormattingMode m_mode;
    Clipboard& m_clipboard;
    RunAfter m_runAfter;
    QLabel* m_label;
    QLabel* m_hint;
    bool m_hovered = false;
    bool m_showCopiedHint = false;
};

} // namespace qrv
