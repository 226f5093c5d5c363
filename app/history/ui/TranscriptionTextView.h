// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"
#include "widgets/DelayedWork.h"

#include <QWidget>

class QLabel;

namespace qrv {

class AnimatedFlag;
class Clipboard;

// A framed block of dictated text that copies itself on a click: the text
// goes to the clipboard in the formatting mode given, and a small hint in the
// bottom-trailing corner says "click to copy" while hovered, then "copied"
// for 2 s after a click. The hover look fades over 0.15 s; the hint fades in
// and out over 0.15 s with the hover and over 0.18 s with the copy
// confirmation (both ease-in-out), growing from 96 % of its size as it comes.
// A text longer than kPreviewCharacters shows its beginning and an ellipsis
// (laying out megabytes would freeze the window); the click copies it whole.
class TranscriptionTextView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionTextView)
public:
    static constexpr std::chrono::milliseconds kCopiedHintDuration{2000};
    static constexpr int kHoverFadeMilliseconds = 150;
    static constexpr int kCopiedHintFadeMilliseconds = 180;
    static constexpr qsizetype kPreviewCharacters = 2000;

    TranscriptionTextView(QString text, QString copiedText, QString clickToCopyText,
                          MarkdownFormattingMode markdownMode, Clipboard& clipboard,
                          RunAfter runAfter = timerRunAfter(), QWidget* parent = nullptr);
    ~TranscriptionTextView() override;

    QString text() const { return m_text; }
    // What the block shows: the text, or its beginning and an ellipsis.
    QString shownText() const;
    static QString preview(const QString& text);
    bool isHovered() const { return m_hovered; }
    bool isShowingCopiedHint() const { return m_showCopiedHint; }
    // The hint's text while it is shown; empty when no hint is shown (a
    // hint fading out counts as gone).
    QString hintText() const;
    const AnimatedFlag& hoverFade() const { return *m_hoverFade; }
    const AnimatedFlag& hintFade() const { return *m_hintFade; }

    void copyToClipboard();

signals:
    void copied();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class HintChange { Hover, CopiedHint };
    void updateHint(HintChange cause);
    void placeHint();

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
    AnimatedFlag* m_hoverFade;
    AnimatedFlag* m_hintFade;
};

} // namespace qrv
