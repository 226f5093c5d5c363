// SPDX-License-Identifier: MIT
#include "settings/ui/HoverHighlightButton.h"

#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace qrv {

HoverHighlightButton::HoverHighlightButton(qreal cornerRadius, std::function<QColor(const QWidget*)> color,
                                           QWidget* parent)
    : QAbstractButton(parent), m_radius(cornerRadius), m_color(std::move(color)),
      m_hover(new AnimatedFlag(this, kFadeMilliseconds, QEasingCurve::OutCubic))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
}

bool HoverHighlightButton::isHovered() const
{
    return m_hover->isOn();
}

qreal HoverHighlightButton::hoverLevel() const
{
    return m_hover->value();
}

const QVariantAnimation& HoverHighlightButton::fade() const
{
    return m_hover->animation();
}

void HoverHighlightButton::setHighlightEnabled(bool enabled)
{
    if (m_highlightEnabled == enabled)
        return;
    m_highlightEnabled = enabled;
    update();
}

void HoverHighlightButton::setHovered(bool hovered)
{
    m_hover->setOn(hovered);
}

void HoverHighlightButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void HoverHighlightButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void HoverHighlightButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHighlightShown()) {
        QColor tint = m_color(this);
        tint.setAlphaF(tint.alphaF() * hoverLevel());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, tint);
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QPen pen(palette().color(QPalette::Highlight), 1.5);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), m_radius, m_radius);
    }
    if (!isEnabled())
        painter.setOpacity(0.45);
    paintContent(painter);
}

TextHoverButton::TextHoverButton(const QString& text, Look look, qreal cornerRadius,
                                 std::function<QColor(const QWidget*)> highlight, QWidget* parent)
    : HoverHighlightButton(cornerRadius, std::move(highlight), parent)
{
    setText(text);
    setLook(std::move(look));
}

void TextHoverButton::setLook(Look look)
{
    m_look = std::move(look);
    QFont f = font();
    f.setPixelSize(m_look.textPixelSize);
    f.setWeight(m_look.weight);
    setFont(f);
    setSizePolicy(m_look.stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QSize TextHoverButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Two pixels more than the rounded advance, so the text is never elided
    // by its fractional width.
    int width = m_look.padding.left() + m_look.padding.right() + metrics.horizontalAdvance(text()) + 2;
    const int symbolSize = m_look.textPixelSize + 1;
    if (!m_look.symbol.isEmpty())
        width += symbolSize + 6;
    const int height = m_look.padding.top() + m_look.padding.bottom() + std::max(metrics.height(), symbolSize);
    return {width, height};
}

QSize TextHoverButton::minimumSizeHint() const
{
    if (m_look.stretch)
        return {m_look.padding.left() + m_look.padding.right() + 40, sizeHint().height()};
    return sizeHint();
}

void TextHoverButton::paintContent(QPainter& painter)
{
    const QRect area = rect();
    if (m_look.fill) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(area), 7, 7);
        painter.fillPath(shape, m_look.fill(this));
    }
    const QColor ink = m_look.ink ? m_look.ink(this) : palette().color(QPalette::WindowText);
    QRect content = area.marginsRemoved(m_look.padding);
    if (!m_look.symbol.isEmpty()) {
        const int size = m_look.textPixelSize + 1;
        const QPixmap symbol = symbolPixmap(m_look.symbol, ink, size, devicePixelRatioF());
        painter.drawPixmap(QRect(content.left(), content.center().y() - size / 2, size, size), symbol);
        content.setLeft(content.left() + size + 6);
    }
    painter.setPen(ink);
    painter.setFont(font());
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QColor HoverTint::primary(const QWidget* widget)
{
    return Palette::withAlpha(Palette::primary(widget), 0.08);
}

QColor HoverTint::accent(const QWidget* widget)
{
    return Palette::withAlpha(Palette::accent(widget), 0.1);
}

} // namespace qrv

#include "moc_HoverHighlightButton.cpp"
