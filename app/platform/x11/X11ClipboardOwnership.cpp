// SPDX-License-Identifier: MIT
#include "platform/x11/X11ClipboardOwnership.h"

#include "platform/x11/QtXcb.h"

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// Xlib last: its macros clash with Qt names.
#include <X11/Xlib.h>

namespace qrv::X11ClipboardOwnership {

namespace {

class PropertyNotifyWatch final : public QAbstractNativeEventFilter {
public:
    explicit PropertyNotifyWatch(xcb_window_t window) : m_window(window) {}
    bool seen() const { return m_seen; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<const xcb_property_notify_event_t*>(event)->window == m_window)
            m_seen = true;
        return false; // Qt handles it too, and takes its time over
    }

private:
    xcb_window_t m_window;
    bool m_seen = false;
};

} // namespace

QByteArray displayName()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return qgetenv("DISPLAY");
    return QByteArray(XDisplayString(x11->display()));
}

bool ownedByUs()
{
    xcb_connection_t* connection = x11::qtXcbConnection();
    if (!connection)
        return false;
    const xcb_atom_t clipboard = x11::internXcbAtom(connection, "CLIPBOARD");
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr), &std::free);
    if (!reply || reply->owner == XCB_NONE)
        return false;
    // Every resource a client creates carries its connection's id base.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return (reply->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

void refreshServerTime()
{
    xcb_connection_t* connection = x11::qtXcbConnection();
    if (!connection)
        return;
    // A window that is never shown; Qt selects property changes on its windows.
    static QWindow* stamp = nullptr;
    if (!stamp) {
        stamp = new QWindow;
        stamp->create();
    }
    const auto window = static_cast<xcb_window_t>(stamp->winId());
    PropertyNotifyWatch watch(window);
    QCoreApplication::instance()->installNativeEventFilter(&watch);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, x11::internXcbAtom(connection, "_QRV_TIMESTAMP"),
                        XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    const QDeadlineTimer limit(1000);
    while (!watch.seen() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QCoreApplication::instance()->removeNativeEventFilter(&watch);
}

} // namespace qrv::X11ClipboardOwnership
