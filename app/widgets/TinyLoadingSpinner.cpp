// SPDX-License-Identifier: MIT
#include "widgets/TinyLoadingSpinner.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace qrv {

TinyLoadingSpinner::TinyLoadingSpinner(const QColor& color, qreal size, qreal lineWidth, QWidget* parent)
    : QWidget(parent), m_color(color), m_size(size), m_lineWidth(lineWidth)
{
    const int side = qCeil(size);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(360.0);
    m_animation.setDuration(kTurnMilliseconds);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_rotation = value.toReal();
        update();
    });
}

QSize TinyLoadingSpinner::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void TinyLoadingSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation.stop();
    m_rotation = 0;
    m_animation.start();
}

void TinyLoadingSpinner::hideEvent(QHideEvent* event)
{
    m_animation.stop();
    QWidget::hideEvent(event);
}

void TinyLoadingSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_rotation); // positive turns clockwise on screen
    QPen pen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    const qreal radius = m_size / 2.0 - m_lineWidth / 2.0;
    const QRectF circle(-radius, -radius, 2 * radius, 2 * radius);
    // The outline starts at the rightmost point and runs clockwise; Qt's arc
    // angles run counter-clockwise, hence the negative start and span.
    const int start = qRound(-kTrimStart * 360.0 * 16);
    const int span = qRound(-(kTrimEnd - kTrimStart) * 360.0 * 16);
    painter.drawArc(circle, start, span);
}

} // namespace qrv

#include "moc_TinyLoadingSpinner.cpp"
