// SPDX-License-Identifier: MIT
#include "platform/x11/X11Clipboard.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>

#include <xcb/xcb.h>

// Xlib last: its macros clash with Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qrv {

namespace {

// Sees the property notification of the stamp window in Qt's own event
// stream; Qt takes the event's time as its server time right after.
class PropertyNotifyWatch final : public QAbstractNativeEventFilter {
public:
    explicit PropertyNotifyWatch(xcb_window_t window) : m_window(window) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->window == m_window)
            seen = true;
        return false;
    }
    bool seen = false;

private:
    xcb_window_t m_window;
};

} // namespace

X11Clipboard::X11Clipboard(std::unique_ptr<Clipboard> system) : m_system(std::move(system)) {}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::refreshServerTime()
{
    if (!m_connection.isOpen() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!m_stampWindow) {
        m_stampWindow = std::make_unique<QWindow>();
        m_stampWindow->create();
    }
    const auto window = static_cast<xcb_window_t>(m_stampWindow->winId());
    PropertyNotifyWatch watch(window);
    QCoreApplication::instance()->installNativeEventFilter(&watch);
    Display* display = m_connection.display();
    const unsigned char nothing = 0;
    XChangeProperty(display, Window(window), m_connection.atom("_QRV_CLIPBOARD_STAMP"), XA_INTEGER, 8,
                    PropModeAppend, &nothing, 0);
    XFlush(display);
    // Bounded: a server that never answers must not hang the paste.
    QDeadlineTimer deadline(1000);
    while (!watch.seen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QCoreApplication::instance()->removeNativeEventFilter(&watch);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool X11Clipboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    refreshServerTime();
    return m_system->setMimeData(std::move(data));
}

const QMimeData* X11Clipboard::mimeData() const
{
    return m_system->mimeData();
}

} // namespace qrv
