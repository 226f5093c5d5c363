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

private:
    X11Connection m_connection;
};

} // namespace qrv
