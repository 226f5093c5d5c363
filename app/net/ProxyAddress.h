// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace qrv {

// A proxy's address as libcurl reads it, the scheme guessed as the curl
// command guesses it where none is written.
struct ProxyAddress {
    // Why libcurl cannot use it, in the app's words (never the address
    // itself, which may carry a password); "" when it can.
    QString problem;
    // An HTTP proxy (http or https), rather than a SOCKS one.
    bool http = false;
};

ProxyAddress readProxyAddress(const QByteArray& address);

} // namespace qrv
