// SPDX-License-Identifier: MIT
#pragma once

// The application's own XCB connection (the one Qt reads events from) and
// atom lookups on it, for the X11 code that works beside Qt's clipboard.
// Both are called on the main thread; interning waits for the X server's reply.

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qrv::x11 {

// Null when the application does not run on the xcb platform.
inline xcb_connection_t* qtXcbConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// XCB_ATOM_NONE when the server gives no answer.
inline xcb_atom_t internXcbAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie,
                                                                                               nullptr),
                                                                         &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace qrv::x11
