// SPDX-License-Identifier: MIT
#pragma once

#include "core/NetworkFailure.h"

#include <QNetworkReply>
#include <QString>

namespace qrv {

// No HTTP answer arrived: the connection failed, the transfer stalled past
// its time-out, or the request was cancelled. Carries the network layer's
// own code and text (which never hold the API key).
struct NetworkTransportError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;
    bool timedOut = false;
    // What kind of failure it is, for the user's sentence.
    NetworkFailure failure = NetworkFailure::none;

    QString localizedDescription() const { return message; }
};

} // namespace qrv
