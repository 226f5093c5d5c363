// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qrv {

// Tells the session-wide Escape (seen by the hotkey monitor on its own
// connection to the X server) apart from an Escape that closes one of our
// open menus or drop-down lists. Both see the same press, in either order:
// the menu may have closed already when the monitor asks, or may not have
// seen the key yet. Each press that closed a menu or a drop-down list is
// counted once, each ask for a press while one is open or after a counted
// press uses one up, so every press is matched with itself whatever the
// order.
//
// Main thread only; watches the application's key events while it lives.
class MenuEscapes final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuEscapes)
public:
    explicit MenuEscapes(QObject* parent = nullptr);
    ~MenuEscapes() override;

    // Asked once per session-wide press of Escape: true when that press
    // belongs to a menu of ours.
    bool takesEscape();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Presses a menu saw minus presses asked about for a menu; negative
    // while the monitor was quicker than the menu.
    int m_balance = 0;
    // The popup an Escape is on its way to; its closing counts the press.
    QPointer<QWidget> m_escapedPopup;
};

} // namespace qrv
