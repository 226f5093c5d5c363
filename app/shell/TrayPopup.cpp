// SPDX-License-Identifier: MIT
#include "shell/TrayPopup.h"

#include "platform/WindowDesktops.h"
#include "widgets/ScreenFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace qrv {

namespace {
constexpr int kGap = 4;
constexpr Qt::WindowFlags kBaseFlags = Qt::Tool | Qt::FramelessWindowHint;
} // namespace

TrayPopup::TrayPopup(QWidget* content, std::unique_ptr<WindowDesktops> desktops)
    : QWidget(nullptr, kBaseFlags), m_content(content), m_desktops(std::move(desktops))
{
    setObjectName(QStringLiteral("qrv-tray-popup"));
    setWindowTitle(QStringLiteral("Quorvellantis"));
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    qApp->installEventFilter(this);
}

TrayPopup::~TrayPopup()
{
    qApp->removeEventFilter(this);
}

QPoint TrayPopup::placement(const QRect& anchor, const QRect& screenArea, QSize size)
{
    if (!anchor.isValid() || anchor.isEmpty())
        return {screenArea.right() + 1 - size.width() - kGap, screenArea.top() + kGap};
    const int x = anchor.center().x() + 1 - size.width() / 2;
    // A tray at the bottom of the screen: the window opens above the icon.
    const bool trayAtBottom = anchor.center().y() > screenArea.center().y();
    const int y = trayAtBottom ? anchor.top() - kGap - size.height() : anchor.bottom() + 1 + kGap;
    return ScreenFit::fittedOrigin(QRect(QPoint(x, y), size), screenArea);
}

void TrayPopup::showRelativeTo(const QRect& anchor, bool activate)
{
    const QScreen* screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    m_anchor = anchor;
    move(placement(anchor, area, size()));
    setShowWithoutActivating(activate ? Activation::activate : Activation::keepFocusElsewhere);
    m_wasActive = false;
    show();
    raise();
    if (activate) {
        m_content->setFocus();
        activateWhenOnScreen();
    }
}

void TrayPopup::activateWhenOnScreen()
{
    QWindow* handle = windowHandle();
    if (handle && handle->isExposed()) {
        activateWindow();
        return;
    }
    // Qt keeps an activation asked for before the window is mapped until
    // the next time it is mapped, even when the window was hidden in
    // between: a window closed that quickly would take the keyboard at its
    // next showing, the recording's, from the application the dictation
    // pastes into. So the window asks only once it is on screen (the
    // application-wide event filter sees its expose event).
    m_activationPending = true;
}

void TrayPopup::setLevel(Level level)
{
    if (m_level == level)
        return;
    m_level = level;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, level == Level::status);
    if (QWindow* handle = windowHandle()) {
        // The native window takes the new level in place (the window manager
        // is asked to keep it above the others, or no longer): it is not
        // made anew, so a shown one stays where it is, shown, and keeps the
        // keyboard when it has it. A window made anew would lose the
        // keyboard, which counts as a click elsewhere and closes the window
        // a dictation started in it stays open for.
        overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
    if (level == Level::status && windowHandle())
        m_desktops->showOnAllDesktops(nativeWindowId());
}

void TrayPopup::setShowWithoutActivating(Activation activation)
{
    const bool withoutActivating = activation == Activation::keepFocusElsewhere;
    if (withoutActivating)
        m_activationPending = false;
    setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
    // Qt hands the attribute to the native window only when it creates it.
    // A window first created for an activating show would otherwise stamp
    // every later showing with the time of the last input event (the
    // dictation hotkey's press), and the window manager would give it the
    // keyboard the other application's field is waiting for.
    if (QWindow* handle = windowHandle())
        handle->setProperty("_q_showWithoutActivating", withoutActivating);
}

quint64 TrayPopup::nativeWindowId() const
{
    // Changing the stay-on-top flag makes Qt replace the X window at the
    // next showing without telling the widget, so QWidget::winId() would
    // name the window that is gone.
    const QWindow* handle = windowHandle();
    return handle ? handle->winId() : 0;
}

void TrayPopup::orderFrontRegardless()
{
    if (!isVisible())
        return;
    raise();
    if (m_level == Level::status)
        m_desktops->showOnAllDesktops(nativeWindowId());
}

void TrayPopup::closeTransient()
{
    if (m_behavior != Behavior::transient || !isVisible())
        return;
    hide();
    emit closedByUser();
}

void TrayPopup::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        m_wasActive = true;
    } else if (m_wasActive) {
        m_wasActive = false;
        closeTransient();
    }
}

bool TrayPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && m_activationPending && watched == windowHandle() && isVisible()
        && windowHandle()->isExposed()) {
        m_activationPending = false;
        activateWindow();
    }
    // A click in another window of ours counts as a click outside.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && widget->window() != this) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->globalPosition().toPoint();
            if (!geometry().contains(at) && !m_anchor.contains(at))
                closeTransient();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrayPopup::hideEvent(QHideEvent* event)
{
    m_activationPending = false;
    QWidget::hideEvent(event);
}

void TrayPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_behavior == Behavior::transient) {
        closeTransient();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qrv

#include "moc_TrayPopup.cpp"
