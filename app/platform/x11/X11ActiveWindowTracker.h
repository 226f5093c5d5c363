// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ActiveWindowTracker.h"
#include "platform/x11/X11Connection.h"

#include <QHash>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace qrv {

// The frontmost application by EWMH: _NET_ACTIVE_WINDOW on the root window,
// the window's _NET_WM_PID, WM_CLASS and application id, and activation by a
// _NET_ACTIVE_WINDOW client message. It watches the root window for changes
// of the active window so that it can remember the last window that was not
// one of ours (our own clicks make our window active).
class X11ActiveWindowTracker final : public QObject, public ActiveWindowTracker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11ActiveWindowTracker)
public:
    explicit X11ActiveWindowTracker(const QString& displayName = {}, QObject* parent = nullptr);
    ~X11ActiveWindowTracker() override;

    std::optional<ApplicationWindow> frontmostApplication() override;
    bool isRunning(const ApplicationWindow& window) override;
    bool activate(const ApplicationWindow& window) override;
    bool isActive(const ApplicationWindow& window) override;

    // The application id of a window: its desktop-file id when it can be
    // found (the launcher's environment, _GTK_APPLICATION_ID, a desktop file
    // whose StartupWMClass matches), else its WM_CLASS class.
    QString applicationId(quint64 windowId);

private:
    void drainEvents();
    std::optional<ApplicationWindow> describe(quint64 windowId);
    quint64 activeWindow();
    QString desktopIdForWmClass(const QString& wmClass, const QString& wmInstance);

    X11Connection m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<ApplicationWindow> m_lastForeign;
    QHash<QString, QString> m_desktopIdsByWmClass;
    bool m_desktopIdsLoaded = false;
};

} // namespace qrv
