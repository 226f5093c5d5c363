// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectFileRowBase.h"

#include "widgets/Palette.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qrv {

ProjectFileRowBase::ProjectFileRowBase(QString relativePath, Exclusion exclusion, QWidget* parent)
    : QWidget(parent), m_relativePath(std::move(relativePath)), m_exclusion(exclusion)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(m_relativePath);
    if (m_exclusion == Exclusion::Excluded) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(kExcludedOpacity);
        setGraphicsEffect(dim);
    }
}

void ProjectFileRowBase::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    emphasisChanged();
    update();
}

void ProjectFileRowBase::paintEvent(QPaintEvent*)
{
    const double opacity = m_selected ? 0.18 : m_hovered ? 0.10 : 0.0;
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, Palette::withAlpha(Palette::accent(this), opacity));
}

void ProjectFileRowBase::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    emphasisChanged();
    update();
    QWidget::enterEvent(event);
}

void ProjectFileRowBase::leaveEvent(QEvent* event)
{
    m_hovered = false;
    emphasisChanged();
    update();
    QWidget::leaveEvent(event);
}

void ProjectFileRowBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit selectRequested();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace qrv
