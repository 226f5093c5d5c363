// SPDX-License-Identifier: MIT
#pragma once

#include "feedback/NetworkReachability.h"

namespace qrv::test {

// A network monitor the test drives: report() says what the monitor saw.
// start() reports nothing by itself, so a test decides when the first
// report arrives.
// (No Q_OBJECT of its own: the support library does not link the feedback
// target, and emitting the base class's signal needs none.)
class FakeNetworkReachability final : public NetworkReachability {
public:
    using NetworkReachability::NetworkReachability;
    void start() override { ++starts; }
    void report(bool usable) { emit reachabilityChanged(usable); }
    int starts = 0;
};

} // namespace qrv::test
