// SPDX-License-Identifier: MIT
#pragma once

#include "net/NetworkFailure.h"

#include <QString>

namespace qrv {

// No HTTP answer arrived: the connection failed, the transfer stalled past
// its time-out, or the request was cancelled. Carries the network layer's
// own text (which never holds the API key).
struct NetworkTransportError {
    QString message;
    bool timedOut = false;
    // The request was given up from this side, not failed.
    bool cancelled = false;
    // What kind of failure it is, for the user's sentence.
    NetworkFailure failure = NetworkFailure::none;

    QString localizedDescription() const { return message; }
};

} // namespace qrv
