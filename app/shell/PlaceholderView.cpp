// SPDX-License-Identifier: MIT
#include "shell/PlaceholderView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

PlaceholderView::PlaceholderView(const QString& heading, const QString& message, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(heading, this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    title->setWordWrap(true);
    auto* body = new QLabel(message, this);
    body->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addStretch(1);
}

void PlaceholderView::addAction(const QString& title, std::function<void()> action)
{
    auto* button = new QPushButton(title, this);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    layout()->addWidget(button);
}

} // namespace qrv
