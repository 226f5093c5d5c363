// SPDX-License-Identifier: MIT
#pragma once

#include "platform/PasteInjector.h"
#include "platform/x11/X11Connection.h"

namespace qrv {

// Ctrl+V through the XTest extension, on a connection of its own. A
// shortcut meant for one window is sent with the server grabbed, right after
// the real input focus was read: the window manager cannot move the focus
// between the check and the keys (its _NET_ACTIVE_WINDOW follows the focus
// only some tens of milliseconds later, so it cannot be what is checked).
class X11PasteInjector final : public PasteInjector {
public:
    explicit X11PasteInjector(const QString& displayName = {});

    bool canInject() const override;
    bool postPaste() override;
    PasteKeystroke postPasteInto(quint64 window) override;
    std::optional<quint64> lastPasteWindow() const override { return m_lastPasteWindow; }

private:
    PasteKeystroke send(std::optional<quint64> onlyInto);

    X11Connection m_connection;
    std::optional<quint64> m_lastPasteWindow;
};

} // namespace qrv
