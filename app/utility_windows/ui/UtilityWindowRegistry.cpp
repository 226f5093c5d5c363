// SPDX-License-Identifier: MIT
#include "utility_windows/ui/UtilityWindowRegistry.h"

#include "utility_windows/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace qrv {

UtilityWindow::UtilityWindow(QWidget* content) : QWidget(nullptr), m_content(content)
{
    // Titled, closable and minimisable; the window manager draws no
    // maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
}

void UtilityWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closing();
}

UtilityWindowRegistry& UtilityWindowRegistry::shared()
{
    static auto* registry = new UtilityWindowRegistry; // lives for the process
    return *registry;
}

UtilityWindowRegistry::UtilityWindowRegistry(QObject* parent) : QObject(parent) {}

UtilityWindowRegistry::~UtilityWindowRegistry()
{
    for (const QString& id : m_entries.keys())
        close(id);
}

void UtilityWindowRegistry::setMainWindowProvider(std::function<QWidget*()> provider)
{
    m_mainWindow = std::move(provider);
}

UtilityWindow* UtilityWindowRegistry::window(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? nullptr : it->window.data();
}

QWidget* UtilityWindowRegistry::anchorFor(const QWidget* window) const
{
    QWidget* candidates[] = {QApplication::activeWindow(), m_mainWindow ? m_mainWindow() : nullptr};
    for (QWidget* candidate : candidates) {
        if (candidate && candidate != window && candidate->isVisible() && !candidate->isMinimized())
            return candidate->window();
    }
    return nullptr;
}

void UtilityWindowRegistry::place(QWidget* window, QWidget* anchor) const
{
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    if (anchor) {
        window->move(originCenteredOn(anchor->frameGeometry(), size, anchor->screen()));
        return;
    }
    const QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (area.isEmpty())
        return; // no screen to centre in: the window manager places it
    window->move(originCenteredOn(area, size, screen));
}

void UtilityWindowRegistry::bringForward(QWidget* window) const
{
    window->show();
    window->raise();
    window->activateWindow();
}

void UtilityWindowRegistry::present(const QString& id, const QString& title, std::optional<QSize> minimumSize,
                                    QSize size, std::function<void()> onClose, const ContentFactory& content)
{
    if (UtilityWindow* existing = window(id)) {
        if (existing->isVisible() && !existing->isMinimized()) {
            place(existing, anchorFor(existing));
            bringForward(existing);
            return;
        }
        // Minimised or hidden: it gives way to a fresh window.
        close(id);
    }

    QWidget* anchor = anchorFor(nullptr);
    auto* window = new UtilityWindow(content ? content() : nullptr);
    window->setObjectName(QStringLiteral("qrv-utility-window-") + id);
    window->setWindowTitle(title);
    window->resize(size);
    if (minimumSize)
        window->setMinimumSize(*minimumSize);
    // The window does not grow past its size; it may shrink to its minimum
    // on a screen too small for it.
    window->setMaximumSize(size.expandedTo(minimumSize.value_or(size)));
    if (anchor && anchor->screen())
        window->setScreen(anchor->screen());
    place(window, anchor);

    m_entries.insert(id, Entry{window, std::move(onClose)});
    connect(window, &UtilityWindow::closing, this, [this, id, window] { unregister(id, window); });
    bringForward(window);
}

void UtilityWindowRegistry::close(const QString& id)
{
    UtilityWindow* open = window(id);
    if (!open) {
        m_entries.remove(id);
        return;
    }
    open->close(); // unregisters through closing()
    unregister(id, open);
}

void UtilityWindowRegistry::unregister(const QString& id, const UtilityWindow* window)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end() || it->window != window)
        return;
    Entry entry = std::move(*it);
    m_entries.erase(it);
    if (entry.window) {
        entry.window->hide();
        entry.window->deleteLater();
    }
    if (entry.onClose)
        entry.onClose();
}

} // namespace qrv
