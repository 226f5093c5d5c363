// SPDX-License-Identifier: MIT
#include "widgets/PillButton.h"

#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace qrv {
namespace {

QPainterPath roundedPath(const QRectF& r, qreal radius, PillButton::Corners corners)
{
    const qreal left = corners == PillButton::Corners::Trailing ? 0 : radius;
    const qreal right = corners == PillButton::Corners::Leading ? 0 : radius;
    QPainterPath path;
    path.moveTo(r.left() + left, r.top());
    path.lineTo(r.right() - right, r.top());
    if (right > 0)
        path.quadTo(r.right(), r.top(), r.right(), r.top() + right);
    path.lineTo(r.right(), r.bottom() - right);
    if (right > 0)
        path.quadTo(r.right(), r.bottom(), r.right() - right, r.bottom());
    path.lineTo(r.left() + left, r.bottom());
    if (left > 0)
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - left);
    path.lineTo(r.left(), r.top() + left);
    if (left > 0)
        path.quadTo(r.left(), r.top(), r.left() + left, r.top());
    path.closeSubpath();
    return path;
}

} // namespace

PillButton::PillButton(QWidget* parent)
    : QAbstractButton(parent), m_hover(new AnimatedFlag(this, kHoverFadeMilliseconds, QEasingCurve::OutCubic))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
}

void PillButton::setLook(Look look)
{
    m_look = std::move(look);
    QFont f = font();
    f.setPixelSize(m_look.textPixelSize);
    f.setWeight(m_look.weight);
    setFont(f);
    if (m_look.fixedSize.isValid())
        setFixedSize(m_look.fixedSize);
    else
        setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize PillButton::sizeHint() const
{
    if (m_look.fixedSize.isValid())
        return m_look.fixedSize;
    int width = 2 * m_look.horizontalPadding;
    if (!m_look.symbol.isEmpty())
        width += m_look.symbolSize;
    if (!m_look.text.isEmpty()) {
        if (!m_look.symbol.isEmpty())
            width += m_look.spacing;
        width += fontMetrics().horizontalAdvance(m_look.text);
    }
    return {std::max(width, m_look.minimumSize.width()), std::max(28, m_look.minimumSize.height())};
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_look.opacity * (isEnabled() ? 1.0 : m_look.disabledOpacity));
    const QPainterPath shape = roundedPath(QRectF(rect()), m_look.radius, m_look.corners);
    if (m_look.fill)
        painter.fillPath(shape, m_look.fill(this));
    if (m_look.pressedOverlay)
        painter.fillPath(shape, QColor(0, 0, 0, 31));
    if (m_hover->value() > 0.0)
        painter.fillPath(shape, Palette::withAlpha(Palette::primary(this), 0.08 * m_hover->value()));
    const QColor ink = m_look.ink ? m_look.ink(this) : Palette::primary(this);
    int contentWidth = 0;
    if (!m_look.symbol.isEmpty())
        contentWidth += m_look.symbolSize;
    const int textWidth = m_look.text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(m_look.text);
    if (textWidth > 0)
        contentWidth += (m_look.symbol.isEmpty() ? 0 : m_look.spacing) + textWidth;
    qreal x = (width() - contentWidth) / 2.0;
    if (!m_look.symbol.isEmpty()) {
        const QPixmap pixmap = symbolPixmap(m_look.symbol, ink, m_look.symbolSize, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, (height() - m_look.symbolSize) / 2.0), pixmap);
        x += m_look.symbolSize + m_look.spacing;
    }
    if (textWidth > 0) {
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_look.text);
    }
}

void PillButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover->setOn(isEnabled());
}

void PillButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->setOn(false);
}

void PillButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Only the hover animates: a button enabled or disabled under the
    // pointer gains or loses its highlight at once.
    if (event->type() == QEvent::EnabledChange)
        m_hover->setOnImmediately(isHoverHighlighted());
}

} // namespace qrv

#include "moc_PillButton.cpp"
