// SPDX-License-Identifier: MIT
#include "settings/ui/ModelMarks.h"

#include "widgets/Palette.h"

#include <QPainter>

namespace qrv {

FitnessBadge::FitnessBadge(ModelCompatibility compatibility, QWidget* parent)
    : QWidget(parent), m_compatibility(compatibility)
{
    setFixedSize(28, 14);
}

QColor FitnessBadge::dotColor() const
{
    switch (m_compatibility) {
    case ModelCompatibility::recommended:
        return Palette::green();
    case ModelCompatibility::workable:
        return Palette::yellow();
    case ModelCompatibility::notRecommended:
        return Palette::red();
    }
    return Palette::red();
}

void FitnessBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal diameter = 12;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(0.5, (height() - diameter) / 2.0, diameter, diameter));
}

StateMark::StateMark(Shape shape, QWidget* parent) : QWidget(parent), m_shape(shape)
{
    setFixedSize(16, 16);
}

void StateMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    switch (m_shape) {
    case Shape::radioOn:
        painter.setPen(QPen(Palette::accent(this), 1.6));
        painter.drawEllipse(ring);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent(this));
        painter.drawEllipse(ring.adjusted(3, 3, -3, -3));
        break;
    case Shape::radioOff:
    case Shape::notDownloaded:
        painter.setPen(QPen(Palette::secondary(this), 1.4));
        painter.drawEllipse(ring);
        break;
    case Shape::installed: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::green());
        painter.drawEllipse(ring);
        QPen tick(Palette::inkOnColor(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(4.8, 8.2), QPointF(7.0, 10.4), QPointF(11.2, 5.8)}));
        break;
    }
    case Shape::downloading: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent(this));
        painter.drawEllipse(ring);
        QPen arrow(Palette::inkOnColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(arrow);
        painter.drawLine(QPointF(8, 4.5), QPointF(8, 11));
        painter.drawPolyline(QPolygonF({QPointF(5.2, 8.4), QPointF(8, 11.2), QPointF(10.8, 8.4)}));
        break;
    }
    }
}

} // namespace qrv

#include "moc_ModelMarks.cpp"
