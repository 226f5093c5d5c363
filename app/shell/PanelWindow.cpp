// SPDX-License-Identifier: MIT
#include "shell/PanelWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace qrv {

namespace {
Qt::WindowFlags flagsFor(PanelWindow::Style style)
{
    switch (style) {
    case PanelWindow::Style::titledNoClose:
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    case PanelWindow::Style::floating:
        return Qt::Window | Qt::WindowStaysOnTopHint;
    case PanelWindow::Style::titledClosable:
        break;
    }
    return Qt::Window;
}
} // namespace

PanelWindow::PanelWindow(const QString& title, QSize contentSize, Style style, QWidget* content)
    : QWidget(nullptr, flagsFor(style)), m_content(content)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    resize(contentSize);
}

void PanelWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

void PanelWindow::closeEvent(QCloseEvent* event)
{
    if (m_shouldClose && !m_shouldClose(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace qrv
