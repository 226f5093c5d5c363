// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace qrv {

// A small turning arc that stands in for a button's icon or label while its
// work runs: 64 % of a circle, the gap centred on the circle's rightmost
// point, one clockwise turn every 0.75 s at constant speed. The turn starts
// from 0 degrees each time the spinner is shown and runs while it is shown.
class TinyLoadingSpinner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TinyLoadingSpinner)
public:
    static constexpr int kTurnMilliseconds = 750;
    static constexpr qreal kTrimStart = 0.18;
    static constexpr qreal kTrimEnd = 0.82;

    TinyLoadingSpinner(const QColor& color, qreal size, qreal lineWidth, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    qreal lineWidth() const { return m_lineWidth; }
    // Current rotation in degrees, clockwise.
    qreal rotation() const { return m_rotation; }
    const QVariantAnimation& animation() const { return m_animation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    qreal m_size;
    qreal m_lineWidth;
    qreal m_rotation = 0;
    QVariantAnimation m_animation;
};

} // namespace qrv
