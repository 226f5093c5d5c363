// SPDX-License-Identifier: MIT
#include "shell/ToastPresenter.h"

#include "shell/ToastPanel.h"
#include "threads/Clock.h"
#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

namespace qrv {

ToastPresenter::ToastPresenter(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

ToastPresenter::~ToastPresenter() = default;

void ToastPresenter::show(const QString& message)
{
    if (auto* panel = qobject_cast<ToastPanel*>(m_currentPanel.get()); panel && panel->message() == message) {
        // Said again: the toast on screen stays for its whole time from now.
        scheduleDismissal(message);
        return;
    }
    // Said again while it waits: it keeps its place.
    if (m_queue.contains(message))
        return;
    // First in, first shown; when too many wait, the oldest waiting one
    // gives way.
    m_queue.append(message);
    while (m_queue.size() > kMaxWaiting)
        m_queue.removeFirst();
    presentNext();
}

void ToastPresenter::scheduleDismissal(const QString& message)
{
    const quint64 generation = ++m_shownGeneration;
    m_clock.runAfter(displayDuration(message), this, [this, generation] {
        if (generation == m_shownGeneration)
            dismissCurrent();
    });
}

std::chrono::milliseconds ToastPresenter::displayDuration(const QString& message)
{
    const auto reading = kReadingLead + kReadingPerCharacter * message.size();
    return std::clamp<std::chrono::milliseconds>(reading, kDisplayDuration, kLongestDisplayDuration);
}

void ToastPresenter::presentNext()
{
    if (m_isPresenting || m_queue.isEmpty())
        return;
    m_isPresenting = true;
    const QString message = m_queue.takeFirst();

    auto panel = std::make_unique<ToastPanel>(message, kWidth, kHeight);
    panel->move(panelOrigin(panel->width(), panel->height()));
    panel->show();
    panel->raise();
    m_currentPanel = std::move(panel);

    scheduleDismissal(message);
}

void ToastPresenter::dismissCurrent()
{
    if (m_currentPanel) {
        m_currentPanel->hide();
        m_currentPanel.reset();
    }
    m_isPresenting = false;
    presentNext();
}

QPoint ToastPresenter::panelOrigin(int width, int height) const
{
    if (m_anchorButton && m_anchorButton->isVisible()) {
        const QRect anchor = m_anchorButton->geometry();
        // A tray without positions (some StatusNotifier hosts) reports an empty rectangle.
        if (anchor.isValid() && !anchor.isEmpty()) {
            const QRect area = ScreenFit::availableAreaAt(anchor.center());
            const int x = anchor.center().x() + 1 - width / 2;
            // Under the icon; above it when the tray is at the bottom. Either
            // way the whole panel stays on the icon's screen.
            const bool trayAtBottom = anchor.center().y() > area.center().y();
            const int y = trayAtBottom ? anchor.top() - 8 - height : anchor.bottom() + 1 + 8;
            return ScreenFit::fittedOrigin(QRect(x, y, width, height), area);
        }
    }
    QRect frame(0, 0, 1440, 900);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame = screen->availableGeometry();
    const int x = frame.x() + frame.width() / 2 - width / 2;
    const int y = frame.y() + 24;
    return ScreenFit::fittedOrigin(QRect(x, y, width, height), frame);
}

} // namespace qrv

#include "moc_ToastPresenter.cpp"
