// SPDX-License-Identifier: MIT
#include "widgets/ActionButton.h"

#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QVariantAnimation>

namespace qrv {

ActionButton::ActionButton(QString symbol, QColor color, QString help, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_color(std::move(color)),
      m_spin(new QVariantAnimation(this))
{
    setFixedSize(28, 28);
    setToolTip(help);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ActionButton::setProcessing(bool processing)
{
    if (m_processing == processing)
        return;
    m_processing = processing;
    if (processing)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.55);
    const bool highlighted = isHighlighted();
    const QColor ink = highlighted ? m_color : Palette::secondary(this);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    if (highlighted) {
        painter.scale(1.08, 1.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withAlpha(ink, 0.14));
        painter.drawEllipse(QPointF(0, 0), 14, 14);
    }
    if (m_processing) {
        painter.rotate(m_spin->currentValue().toDouble());
        painter.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(-6, -6, 12, 12), 0, 270 * 16);
        return;
    }
    const QPixmap pixmap = symbolPixmap(m_symbol, ink, 15, devicePixelRatioF());
    painter.drawPixmap(QPointF(-7.5, -7.5), pixmap);
}

bool ActionButton::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 14.0 * 14.0;
}

void ActionButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void ActionButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace qrv
