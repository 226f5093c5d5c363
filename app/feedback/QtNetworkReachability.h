// SPDX-License-Identifier: MIT
#pragma once

#include "feedback/NetworkReachability.h"

namespace qrv {

// The desktop's network state through Qt's network information backend
// (NetworkManager on most desktops). Only "disconnected" counts as no
// network: a machine whose backend cannot tell ("unknown", or no backend
// at all) is taken to be online, so a missing backend never parks the queue.
class QtNetworkReachability final : public NetworkReachability {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtNetworkReachability)
public:
    explicit QtNetworkReachability(QObject* parent = nullptr);
    void start() override;

private:
    bool m_started = false;
};

} // namespace qrv
