// SPDX-License-Identifier: MIT
#include "widgets/ActionButton.h"

#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace qrv {

ActionButton::ActionButton(QString symbol, QColor color, QString help, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_color(std::move(color)),
      m_spin(new QVariantAnimation(this)),
      m_hover(new AnimatedFlag(this, kHoverFadeMilliseconds, QEasingCurve::OutCubic))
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
    const qreal t = m_hover->value();
    const QColor ink = Palette::mix(Palette::secondary(this), m_color, t);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    if (t > 0.0) {
        const qreal scale = 1.0 + 0.08 * t;
        painter.scale(scale, scale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withAlpha(ink, 0.14 * t));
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
    m_hover->setOn(isEnabled());
}

void ActionButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->setOn(false);
}

void ActionButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        m_hover->setOn(isHighlighted());
}

bool ActionButton::event(QEvent* event)
{
    // The button shows only a symbol: assistive tools read it by its help.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

} // namespace qrv

#include "moc_ActionButton.cpp"
