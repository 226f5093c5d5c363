// SPDX-License-Identifier: MIT
#include "platform/x11/X11ClipboardRequestWatch.h"

#include "platform/x11/QtXcb.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qrv {

X11ClipboardRequestWatch::X11ClipboardRequestWatch()
{
    xcb_connection_t* connection = x11::qtXcbConnection();
    if (!connection)
        return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    m_resourceMask = setup->resource_id_mask;
    m_ownBase = setup->resource_id_base;
    m_clipboard = x11::internXcbAtom(connection, "CLIPBOARD");
    m_targets = x11::internXcbAtom(connection, "TARGETS");
    m_timestamp = x11::internXcbAtom(connection, "TIMESTAMP");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ClipboardRequestWatch::~X11ClipboardRequestWatch()
{
    if (m_clipboard != XCB_ATOM_NONE && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::shared_ptr<X11ClipboardRequestWatch::Answers> X11ClipboardRequestWatch::restart()
{
    m_answers = std::make_shared<Answers>();
    return m_answers;
}

int X11ClipboardRequestWatch::dataRequestsFrom(quint64 window) const
{
    return m_answers->byClient.value(clientOf(window));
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
    // Qt answers each event right after this filter, before the next one
    // comes through: a request not answered with our data by then was
    // refused.
    m_answers->answering.reset();
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->selection == m_clipboard && request->target != m_targets && request->target != m_timestamp) {
        m_answers->answering = clientOf(request->requestor);
        // Nor is our own reading of the content later, outside the answer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answers = std::weak_ptr<Answers>(m_answers)] {
                if (const auto held = answers.lock())
                    held->answering.reset();
            },
            Qt::QueuedConnection);
    }
    return false; // Qt answers it
}

} // namespace qrv
