// SPDX-License-Identifier: MIT
#include "shell/WindowHost.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "widgets/ScreenFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace qrv {

WindowHost::WindowHost(AppSettings& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    // The open windows' titles follow the interface language at once.
    connect(&m_settings, &AppSettings::interfaceLanguageChanged, this, [this](InterfaceLanguage language) {
        for (const auto& [id, entry] : m_entries) {
            if (entry.window)
                entry.window->setWindowTitle(
                    localizedString(QString::fromLatin1(appWindowSpec(id).titleKey), language));
        }
    });
}

WindowHost::~WindowHost()
{
    closeAll();
}

void WindowHost::setMainWindowProvider(std::function<QWidget*()> provider)
{
    m_mainWindow = std::move(provider);
}

HostedWindow* WindowHost::window(AppWindow id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second.window.data();
}

bool WindowHost::isShown(AppWindow id) const
{
    const HostedWindow* open = window(id);
    return open && open->isVisible();
}

std::vector<AppWindow> WindowHost::openWindows() const
{
    std::vector<AppWindow> open;
    for (const auto& [id, entry] : m_entries) {
        if (entry.window)
            open.push_back(id);
    }
    return open;
}

// An auxiliary window that is minimised is not on screen: it gives way to a
// new one. The shell's windows count as long as they are visible.
bool WindowHost::isOnScreen(const HostedWindow* window) const
{
    if (!window->isVisible())
        return false;
    return window->style() != HostedWindow::Style::utility || !window->isMinimized();
}

QWidget* WindowHost::anchorFor(const QWidget* window) const
{
    QWidget* candidates[] = {QApplication::activeWindow(), m_mainWindow ? m_mainWindow() : nullptr};
    for (QWidget* candidate : candidates) {
        if (candidate && candidate != window && candidate->isVisible() && !candidate->isMinimized())
            return candidate->window();
    }
    return nullptr;
}

void WindowHost::placeOnAnchor(QWidget* window, QWidget* anchor) const
{
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    if (anchor) {
        window->move(ScreenFit::originCenteredOn(anchor->frameGeometry(), size, anchor->screen()));
        return;
    }
    const QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (area.isEmpty())
        return; // no screen to centre in: the window manager places it
    window->move(ScreenFit::originCenteredOn(area, size, screen));
}

void WindowHost::bringForward(HostedWindow* window) const
{
    switch (window->style()) {
    case HostedWindow::Style::utility:
        placeOnAnchor(window, anchorFor(window));
        break;
    case HostedWindow::Style::titledNoClose:
        centerOnMainScreen(window);
        break;
    case HostedWindow::Style::titledClosable:
    case HostedWindow::Style::floating:
        break;
    }
    window->makeKeyAndOrderFront();
}

HostedWindow* WindowHost::show(AppWindow id, const ContentFactory& content, std::function<void()> onClose)
{
    if (HostedWindow* existing = window(id)) {
        if (isOnScreen(existing)) {
            bringForward(existing);
            return existing;
        }
        close(id);
    }

    const AppWindowSpec& spec = appWindowSpec(id);
    const bool anchored = spec.style == HostedWindow::Style::utility;
    QWidget* anchor = anchored ? anchorFor(nullptr) : nullptr;
    auto* window = new HostedWindow(localizedString(QString::fromLatin1(spec.titleKey), m_settings.interfaceLanguage()),
                                    spec.size, spec.style, content ? content() : nullptr);
    if (spec.minimumSize)
        window->setMinimumSize(*spec.minimumSize);
    if (spec.maximumSize)
        window->setMaximumSize(*spec.maximumSize);
    // A window opens no larger than the available area of the screen it
    // opens on (its content scrolls inside), so its title bar and its
    // buttons are on the screen.
    const QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->resize(ScreenFit::sizeWithin(spec.size, window->minimumSizeHint().expandedTo(window->minimumSize()),
                                             screen->availableGeometry()));
    if (anchored) {
        if (anchor && anchor->screen())
            window->setScreen(anchor->screen());
        placeOnAnchor(window, anchor);
    } else {
        centerOnMainScreen(window);
    }
    window->setShouldClose([this, id, window] { return shouldClose(id, window); });
    m_entries[id] = Entry{window, std::move(onClose)};
    window->makeKeyAndOrderFront();
    return window;
}

bool WindowHost::shouldClose(AppWindow id, HostedWindow* window)
{
    if (m_quitting)
        return true;
    if (this->window(id) != window) {
        window->hide();
        return false;
    }
    if (window->style() == HostedWindow::Style::titledNoClose) {
        emit closeRefused(id);
        return false;
    }
    close(id);
    return false;
}

void WindowHost::close(AppWindow id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    Entry entry = std::move(it->second);
    m_entries.erase(it);
    if (entry.window) {
        entry.window->clearShouldClose();
        entry.window->hide();
        entry.window->deleteLater();
    }
    if (entry.onClose)
        entry.onClose();
}

void WindowHost::closeAll()
{
    while (!m_entries.empty())
        close(m_entries.begin()->first);
}

void WindowHost::closeAllForQuit()
{
    m_quitting = true;
    for (const AppWindow id : openWindows()) {
        if (HostedWindow* open = window(id))
            open->close();
    }
}

void WindowHost::centerOnMainScreen(QWidget* window)
{
    if (!window)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        const auto screens = QGuiApplication::screens();
        screen = screens.isEmpty() ? nullptr : screens.first();
    }
    if (!screen || screen->availableGeometry().isEmpty())
        return; // the window manager places it
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    int y = area.center().y() - size.height() / 2;
    // Before the window manager has framed the window its title bar is not
    // counted in its size: a window nearly as tall as the area leaves room
    // for it, so that its frame ends inside the area.
    if (window->frameGeometry().size() == window->size())
        y = std::max(area.top(), std::min(y, area.bottom() + 1 - size.height() - ScreenFit::kFrameAllowance.height()));
    window->move(area.center().x() - size.width() / 2, y);
}

} // namespace qrv

#include "moc_WindowHost.cpp"
