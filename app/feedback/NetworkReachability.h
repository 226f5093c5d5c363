// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace qrv {

// Whether the machine has a usable network, as the feedback queue asks it.
// After start() it reports the current state soon (on a later turn of the
// event loop) and again whenever it changes. Main thread only.
class NetworkReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkReachability() override = default;

    virtual void start() = 0;

signals:
    void reachabilityChanged(bool usable);
};

} // namespace qrv
