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

namespace qrv {

namespace {
constexpr int kGap = 4;
constexpr Qt::WindowFlags kBaseFlags = Qt::Tool | Qt::FramelessWindowHint;
} // namespace

TrayPopup::TrayPopup(QWidget* content, std::unique_ptr<WindowDesktops> desktops)
    : QWidget(nullptr, kBaseFlags), m_content(content), m_desktops(std::move(desktops))
{
    setObjectName(QStringLiteral("qrv-main-popover"));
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
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    m_wasActive = false;
    show();
    raise();
    if (activate) {
        activateWindow();
        m_content->setFocus();
    }
}

void TrayPopup::setLevel(Level level)
{
    if (m_level == level)
        return;
    m_level = level;
    const bool visible = isVisible();
    const QPoint position = pos();
    // Changing the flags re-creates the native window; a shown one is shown
    // again in place, without taking the focus.
    setWindowFlag(Qt::WindowStaysOnTopHint, level == Level::status);
    if (visible) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        move(position);
        show();
    }
    if (level == Level::status && windowHandle())
        m_desktops->showOnAllDesktops(winId());
}

void TrayPopup::orderFrontRegardless()
{
    if (!isVisible())
        return;
    raise();
    if (m_level == Level::status)
        m_desktops->showOnAllDesktops(winId());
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

void TrayPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_behavior == Behavior::transient) {
        closeTransient();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qrv
