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
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Escape on its way to an open popup (a menu, a drop-down's list):
        // the popup it reaches is remembered, and the press is counted once
        // that popup closes. A drop-down closes on the shortcut check that
        // comes before the key press itself, a menu on the key press; both
        // close once per press.
        const auto* key = static_cast<QKeyEvent*>(event);
        QWidget* popup = QApplication::activePopupWidget();
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && popup && widget
            && (widget == popup || popup->isAncestorOf(widget)))
            m_escapedPopup = popup;
        break;
    }
    case QEvent::Hide:
        if (m_escapedPopup && watched == m_escapedPopup) {
            m_escapedPopup = nullptr;
            ++m_balance;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qrv

#include "moc_MenuEscapes.cpp"
