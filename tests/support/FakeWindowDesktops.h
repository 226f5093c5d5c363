// SPDX-License-Identifier: MIT
#pragma once

// Records the windows the app asked to show on every desktop, without a
// window manager.

#include "platform/WindowDesktops.h"

#include <QList>

#include <memory>

namespace qrv::test {

class FakeWindowDesktops final : public WindowDesktops {
public:
    bool showOnAllDesktops(quint64 windowId) override
    {
        m_requests->append(windowId);
        return windowId != 0;
    }

    // The ids asked for, in order; shared so a test can read them after
    // handing the fake to the window that owns it.
    std::shared_ptr<QList<quint64>> requests() const { return m_requests; }

private:
    std::shared_ptr<QList<quint64>> m_requests = std::make_shared<QList<quint64>>();
};

} // namespace qrv::test
