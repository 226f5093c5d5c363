// SPDX-License-Identifier: MIT
#include "platform/x11/X11ClipboardRequestWatch.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qrv {

namespace {

xcb_connection_t* qtConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie,
                                                                                               nullptr),
                                                                         &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

X11ClipboardRequestWatch::X11ClipboardRequestWatch()
{
    xcb_connection_t* connection = qtConnection();
    if (!connection)
        return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    m_resourceMask = setup->resource_id_mask;
    m_ownBase = setup->resource_id_base;
    m_clipboard = internAtom(connection, "CLIPBOARD");
    m_targets = internAtom(connection, "TARGETS");
    m_timestamp = internAtom(connection, "TIMESTAMP");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ClipboardRequestWatch::~X11ClipboardRequestWatch()
{
    if (m_clipboard != XCB_ATOM_NONE && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

int X11ClipboardRequestWatch::dataRequestsFrom(quint64 window) const
{
    return m_requestsByClient.value(clientOf(window));
}

bool X11ClipboardRequestWatch::isOwnWindow(quint64 window) const
{
    return m_resourceMask != 0 && clientOf(window) == m_ownBase;
}

bool X11ClipboardRequestWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->selection == m_clipboard && request->target != m_targets && request->target != m_timestamp)
        ++m_requestsByClient[clientOf(request->requestor)];
    return false; // Qt answers it
}

} // namespace qrv
