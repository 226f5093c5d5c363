// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clipboard.h"
#include "platform/x11/X11Connection.h"

#include <memory>

class QWindow;

namespace qrv {

// The system clipboard on X11, taken over reliably. An X server ignores a
// request for the clipboard whose timestamp is older than the current
// owner's, and Qt stamps its request with the time of the last event it
// saw, which is stale in a process that has not received events for a while
// (the user just copied in another application). Before each write this
// clipboard makes Qt see a fresh server event: it changes a property of a
// hidden window of ours and waits until Qt has handled the notification.
class X11Clipboard final : public Clipboard {
public:
    explicit X11Clipboard(std::unique_ptr<Clipboard> system);
    ~X11Clipboard() override;

    bool setMimeData(std::unique_ptr<QMimeData> data) override;
    const QMimeData* mimeData() const override;

private:
    void refreshServerTime();

    std::unique_ptr<Clipboard> m_system;
    X11Connection m_connection;
    std::unique_ptr<QWindow> m_stampWindow;
};

} // namespace qrv
