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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    QColor m_color;
};

} // namespace qrv
