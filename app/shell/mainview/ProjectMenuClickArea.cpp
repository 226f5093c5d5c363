// SPDX-License-Identifier: MIT
#include "shell/mainview/ProjectMenuClickArea.h"

#include <QMenu>
#include <QMouseEvent>

namespace qrv {

ProjectMenuClickArea::ProjectMenuClickArea(QString title, std::function<void(bool)> onPressedChanged,
                                           std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_onPressedChanged(std::move(onPressedChanged)),
      m_action(std::move(action))
{
    setObjectName(QStringLiteral("projectMenuClickArea"));
    setCursor(Qt::ArrowCursor);
}

void ProjectMenuClickArea::update(QString title, std::function<void(bool)> onPressedChanged,
                                  std::function<void()> action)
{
    m_title = std::move(title);
    m_onPressedChanged = std::move(onPressedChanged);
    m_action = std::move(action);
}

void ProjectMenuClickArea::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // not passed on to the views beneath
    // Copies: the callbacks may rebuild this area while the menu runs.
    const auto pressedChanged = m_onPressedChanged;
    const auto action = m_action;
    if (pressedChanged)
        pressedChanged(true);
    QMenu menu(this);
    QAction* item = menu.addAction(m_title);
    bool chosen = false;
    connect(item, &QAction::triggered, &menu, [&chosen] { chosen = true; });
    emit menuShown(&menu);
    menu.exec(mapToGlobal(QPoint(0, 0))); // returns when the menu has closed
    if (pressedChanged)
        pressedChanged(false);
    if (chosen && action)
        action();
}

} // namespace qrv

#include "moc_ProjectMenuClickArea.cpp"
