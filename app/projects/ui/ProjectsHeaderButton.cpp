// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectsHeaderButton.h"

#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QPainter>
#include <QPainterPath>

namespace qrv {

namespace {
constexpr int kInset = 8;
constexpr int kSpacing = 5;
constexpr int kHeight = 22;
} // namespace

ProjectsHeaderButton::ProjectsHeaderButton(Look look, QWidget* parent) : QAbstractButton(parent), m_look(look)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFont(styledFont(font(), TypeScale::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProjectsHeaderButton::setSymbol(const QString& symbol, int size, const QColor& color)
{
    m_symbol = symbol;
    m_symbolSize = size;
    m_symbolColor = color;
    update();
}

void ProjectsHeaderButton::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void ProjectsHeaderButton::setSymbolOnly(bool symbolOnly)
{
    if (symbolOnly == m_symbolOnly)
        return;
    m_symbolOnly = symbolOnly;
    updateGeometry();
    update();
}

QSize ProjectsHeaderButton::sizeHint() const
{
    const bool hasSymbol = !m_symbol.isEmpty();
    const bool hasText = !text().isEmpty() && !(m_symbolOnly && hasSymbol);
    int width = 2 * kInset;
    if (hasSymbol)
        width += m_symbolSize;
    if (hasSymbol && hasText)
        width += kSpacing;
    if (hasText)
        width += fontMetrics().horizontalAdvance(text());
    return {width, kHeight};
}

void ProjectsHeaderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look == Look::Bordered) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        const QColor fill = Palette::control(this);
        painter.fillPath(path, m_hovered && isEnabled() ? Palette::mix(fill, Palette::accent(this), 0.12) : fill);
        painter.setPen(QPen(Palette::separator(this), 1));
        painter.drawPath(path);
    } else if (m_hovered && isEnabled()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(path, Palette::withAlpha(Palette::accent(this), 0.1));
    }
    int textLeft = kInset;
    if (!m_symbol.isEmpty()) {
        const QColor symbolColor = isEnabled() && m_symbolColor.isValid() ? m_symbolColor : Palette::secondary(this);
        const QPixmap symbol = symbolPixmap(m_symbol, symbolColor, m_symbolSize, devicePixelRatioF());
        const int symbolTop = (height() - m_symbolSize) / 2;
        painter.drawPixmap(QRect(kInset, symbolTop, m_symbolSize, m_symbolSize), symbol);
        if (m_symbolOnly)
            return;
        textLeft += m_symbolSize + kSpacing;
    }
    if (text().isEmpty())
        return;
    painter.setPen(isEnabled() ? (m_textColor.isValid() ? m_textColor : Palette::primary(this))
                               : Palette::secondary(this));
    painter.drawText(QRect(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void ProjectsHeaderButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ProjectsHeaderButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace qrv

#include "moc_ProjectsHeaderButton.cpp"
