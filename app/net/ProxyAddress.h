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

// `text` (libcurl's words about a transfer) with the user name and password
// taken out of every address in it: out of `proxy` (the proxy's address as
// given, however malformed) wherever it stands, and out of any other
// "scheme://user:password@host" or "user:password@host". A text libcurl cut
// at its buffer's end loses its last, unfinished word.
QString withoutPasswords(QString text, const QByteArray& proxy, bool cutAtEnd = false);

} // namespace qrv
