// SPDX-License-Identifier: MIT
#pragma once

#include "platform/PasteInjector.h"
#include "platform/x11/X11Connection.h"

namespace qrv {

// Ctrl+V through the XTest extension, on a connection of its own.
class X11PasteInjector final : public PasteInjector {
public:
    explicit X11PasteInjector(const QString& displayName = {});

    bool canInject() const override;
    bool postPaste() override;
    std::optional<quint64> lastPasteWindow() const override { return m_lastPasteWindow; }

private:
    X11Connection m_connection;
    std::optional<quint64> m_lastPasteWindow;
};

} // namespace qrv
