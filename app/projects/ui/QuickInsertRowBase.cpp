// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertRowBase.h"

#include "widgets/RowHighlight.h"

#include <QMouseEvent>

namespace qrv {

namespace {
constexpr qreal kPanelRowSelectedOpacity = 0.16;
constexpr qreal kPanelRowHoveredOpacity = 0.10;
} // namespace

QuickInsertRowBase::QuickInsertRowBase(int easeMilliseconds, QWidget* parent)
    : QWidget(parent),
      m_highlight(new RowHighlight(this, RowHighlight::Changes::Eased, easeMilliseconds, QEasingCurve::InOutQuad))
{
    setFocusPolicy(Qt::NoFocus);
}

QuickInsertRowBase::~QuickInsertRowBase()
{
    m_highlight->release();
}

void QuickInsertRowBase::setSelected(bool selected)
{
    m_highlight->setSelected(selected);
}

void QuickInsertRowBase::setSelectedImmediately(bool selected)
{
    m_highlight->setSelectedImmediately(selected);
}

bool QuickInsertRowBase::isSelected() const
{
    return m_highlight->isSelected();
}

bool QuickInsertRowBase::isHovered() const
{
    return m_highlight->isHovered();
}

void QuickInsertRowBase::paintEvent(QPaintEvent*)
{
    m_highlight->paintFill(kPanelRowSelectedOpacity, kPanelRowHoveredOpacity, m_cornerRadius);
}

void QuickInsertRowBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace qrv

#include "moc_QuickInsertRowBase.cpp"
