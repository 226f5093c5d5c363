// SPDX-License-Identifier: MIT
#include "shell/HostedWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace qrv {

namespace {
Qt::WindowFlags flagsFor(HostedWindow::Style style)
{
    switch (style) {
    case HostedWindow::Style::titledNoClose:
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    case HostedWindow::Style::floating:
        return Qt::Window | Qt::WindowStaysOnTopHint;
    case HostedWindow::Style::utility:
        // The window manager draws no maximise button.
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
               | Qt::WindowMinimizeButtonHint;
    case HostedWindow::Style::titledClosable:
        break;
    }
    return Qt::Window;
}
} // namespace

HostedWindow::HostedWindow(const QString& title, QSize size, Style style, QWidget* content)
    : QWidget(nullptr, flagsFor(style)), m_style(style), m_content(content)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (style == Style::utility)
        layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    resize(size);
}

void HostedWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

void HostedWindow::closeEvent(QCloseEvent* event)
{
    if (m_shouldClose && !m_shouldClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace qrv

#include "moc_HostedWindow.cpp"
