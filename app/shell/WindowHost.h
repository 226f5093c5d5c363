// SPDX-License-Identifier: MIT
#pragma once

#include "shell/AppWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QWidget;

namespace qrv {

class AppSettings;

// The one place that makes, keeps, places, brings forward and forgets the
// app's windows (AppWindow): at most one window exists per window kind, from
// the moment it is made until it is forgotten.
//
// Asking for a window that is on screen brings it forward: an auxiliary
// window is centred again on the app's active or main window, the setup
// again in the middle of the screen. A window that is not on screen (closed
// while quitting, or an auxiliary window that is minimised) gives way to a
// new one. A new window takes its spec's title (in the interface language
// of that moment), frame and sizes around a content made for it then; the
// shell's own windows open in the middle of the primary screen, the
// auxiliary ones centred on the active window, else on the main window,
// else in their screen's middle, always within the screen's available area.
//
// Closing a window by its close button forgets it, except the setup, whose
// frame has no close button: that request is refused and said
// (closeRefused). While quitting every window closes freely and stays known.
//
// Main thread only; `settings` outlives it.
class WindowHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowHost)
public:
    using ContentFactory = std::function<QWidget*()>;

    explicit WindowHost(AppSettings& settings, QObject* parent = nullptr);
    // Every window still known is forgotten (its onClose runs).
    ~WindowHost() override;

    // The app's main window, tried as anchor after the active window.
    void setMainWindowProvider(std::function<QWidget*()> provider);

    // Shows the window `id`: one on screen is brought forward and returned
    // (`content` is not called, `onClose` dropped); otherwise a new window
    // is made around `content()`, and `onClose` runs once when it is
    // forgotten.
    HostedWindow* show(AppWindow id, const ContentFactory& content, std::function<void()> onClose = {});
    // Forgets `id`: its window is hidden and released, its onClose runs.
    // Nothing happens for a window that is not open.
    void close(AppWindow id);
    void closeAll();

    HostedWindow* window(AppWindow id) const;
    bool isOpen(AppWindow id) const { return window(id) != nullptr; }
    // Open and visible.
    bool isShown(AppWindow id) const;
    std::vector<AppWindow> openWindows() const;

    // From now on every window closes freely (and stays known); the open
    // ones are closed.
    void closeAllForQuit();
    void setQuitting(bool quitting) { m_quitting = quitting; }

    // Places a window in the middle of the primary screen's available area.
    static void centerOnMainScreen(QWidget* window);

signals:
    // A close request of a window without a close button was refused.
    void closeRefused(AppWindow id);

private:
    struct Entry {
        QPointer<HostedWindow> window;
        std::function<void()> onClose;
    };

    bool isOnScreen(const HostedWindow* window) const;
    QWidget* anchorFor(const QWidget* window) const;
    void placeOnAnchor(QWidget* window, QWidget* anchor) const;
    void bringForward(HostedWindow* window) const;
    bool shouldClose(AppWindow id, HostedWindow* window);

    AppSettings& m_settings;
    std::map<AppWindow, Entry> m_entries;
    std::function<QWidget*()> m_mainWindow;
    bool m_quitting = false;
};

} // namespace qrv
