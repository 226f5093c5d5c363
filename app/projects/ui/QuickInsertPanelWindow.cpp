// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertPanelWindow.h"

#include "projects/QuickInsertPanelPlacement.h"

#include <QSizeGrip>
#include <QVBoxLayout>

namespace qrv {

QuickInsertPanelWindow::QuickInsertPanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("quickInsertPanel"));
    setWindowTitle(QStringLiteral("Quorvellantis"));
    setMinimumSize(QuickInsertPanelPlacement::kMinimumSize);
    setMaximumSize(QuickInsertPanelPlacement::kMaximumSize);
    resize(QuickInsertPanelPlacement::kDefaultSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grip = new QSizeGrip(this);
    m_grip->resize(14, 14);
}

void QuickInsertPanelWindow::setContent(QWidget* content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(content);
    m_grip->raise();
}

void QuickInsertPanelWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        emit frameChanged(geometry());
}

void QuickInsertPanelWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    if (isVisible())
        emit frameChanged(geometry());
}

} // namespace qrv

#include "moc_QuickInsertPanelWindow.cpp"
