// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertRowBase.h"

#include "widgets/Palette.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace qrv {

QuickInsertRowBase::QuickInsertRowBase(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void QuickInsertRowBase::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void QuickInsertRowBase::paintEvent(QPaintEvent*)
{
    const double opacity = m_selected ? 0.16 : m_hovered ? 0.10 : 0.0;
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, Palette::withAlpha(Palette::accent(this), opacity));
}

void QuickInsertRowBase::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void QuickInsertRowBase::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace qrv
