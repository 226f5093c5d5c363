// SPDX-License-Identifier: MIT
#include "shell/MenuEscapes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qrv {

MenuEscapes::MenuEscapes(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

MenuEscapes::~MenuEscapes()
{
    qApp->removeEventFilter(this);
}

bool MenuEscapes::takesEscape()
{
    if (QApplication::activePopupWidget()) {
        // The menu is still open: it has this press, or is about to get it.
        --m_balance;
        return true;
    }
    if (m_balance > 0) {
        // A menu got this press first and has closed on it.
        --m_balance;
        return true;
    }
    return false;
}

bool MenuEscapes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QWidget* popup = QApplication::activePopupWidget();
        // A key event travels up the widgets of the popup: it is counted
        // where it reaches the popup window itself (a menu gets it there).
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && popup && watched == popup)
            ++m_balance;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qrv
