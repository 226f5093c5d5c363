// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QtGlobal>

namespace qrv {

// Counts the requests for the data of the CLIPBOARD content this application
// serves, by the client that sent them, as they reach the X connection Qt
// uses (before Qt answers them). Requests for the list of formats or the
// time of ownership are not counted: an application asks for those before it
// decides to paste, and a clipboard manager asks for them too.
//
// Every resource an X client creates carries its connection's id base, so
// the window a client asks from (often a hidden one of its own) and the
// window that had the focus are told to be the same application's by it.
//
// Main thread only; installed on the running QGuiApplication for the
// watch's lifetime.
class X11ClipboardRequestWatch final : public QAbstractNativeEventFilter {
public:
    X11ClipboardRequestWatch();
    ~X11ClipboardRequestWatch() override;
    X11ClipboardRequestWatch(const X11ClipboardRequestWatch&) = delete;
    X11ClipboardRequestWatch& operator=(const X11ClipboardRequestWatch&) = delete;

    // Forgets what was counted (a new content was written).
    void restart() { m_requestsByClient.clear(); }
    // Data requests counted since the restart from the client that created
    // `window`.
    int dataRequestsFrom(quint64 window) const;
    // Whether `window` was created on this application's own connection.
    bool isOwnWindow(quint64 window) const;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    quint32 clientOf(quint64 window) const { return quint32(window) & ~m_resourceMask; }

    quint32 m_resourceMask = 0;
    quint32 m_ownBase = 0;
    quint32 m_clipboard = 0;
    quint32 m_targets = 0;
    quint32 m_timestamp = 0;
    QHash<quint32, int> m_requestsByClient;
};

} // namespace qrv
