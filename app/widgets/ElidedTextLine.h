// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

namespace qrv {

// One line of plain text that is cut with an ellipsis where its space ends
// (names and folder paths of any length); the full text is the tooltip.
// It asks for the width of its whole text and takes whatever it is given.
class ElidedTextLine final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedTextLine)
public:
    ElidedTextLine(QString text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // The text as drawn at the current width.
    QString shownText() const;
    void setColor(const QColor& color);
    // Fills the background behind `length` units of the text from `start`
    // (what a search matched) with `fill`; where the cut takes part of that
    // run, the ellipsis is filled with the rest of it.
    void setMarkedRange(qsizetype start, qsizetype length, const QColor& fill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    QColor m_color;
    qsizetype m_markStart = 0;
    qsizetype m_markLength = 0;
    QColor m_markFill;
};

} // namespace qrv
