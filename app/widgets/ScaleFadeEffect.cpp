// SPDX-License-Identifier: MIT
#include "widgets/ScaleFadeEffect.h"

#include <QPainter>

#include <algorithm>

namespace qrv {

namespace {
// How far past its size a spring may draw the widget: room kept around it.
constexpr qreal kLargestScale = 1.1;
} // namespace

ScaleFadeEffect::ScaleFadeEffect(qreal startScale, QObject* parent) : QGraphicsEffect(parent), m_startScale(startScale)
{}

void ScaleFadeEffect::setProgress(qreal progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

qreal ScaleFadeEffect::scale() const
{
    return std::min(kLargestScale, m_startScale + (1.0 - m_startScale) * m_progress);
}

qreal ScaleFadeEffect::opacity() const
{
    return std::clamp(m_progress, 0.0, 1.0);
}

QRectF ScaleFadeEffect::boundingRectFor(const QRectF& sourceRect) const
{
    const qreal grow = (kLargestScale - 1.0) / 2.0;
    return sourceRect.adjusted(-sourceRect.width() * grow, -sourceRect.height() * grow, sourceRect.width() * grow,
                               sourceRect.height() * grow);
}

void ScaleFadeEffect::draw(QPainter* painter)
{
    if (m_progress == 1.0) {
        drawSource(painter);
        return;
    }
    if (opacity() <= 0.0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    const QSizeF logical = pixmap.deviceIndependentSize();
    const QPointF centre = QPointF(offset) + QPointF(logical.width() / 2.0, logical.height() / 2.0);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(centre);
    painter->scale(scale(), scale());
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace qrv

#include "moc_ScaleFadeEffect.cpp"
