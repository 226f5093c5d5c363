// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QUrl>

namespace qrv {

// The proxy's address libcurl, left to read the environment, sends a
// request for `url` through, as written there: "<scheme>_proxy" (or its
// upper-case name, except HTTP_PROXY), else all_proxy or ALL_PROXY, unless
// no_proxy (or NO_PROXY) is "*" or names the host or a domain above it; ""
// where the request goes direct. Tells a failed connection to the proxy from
// one to the server.
QByteArray environmentProxyFor(const QUrl& url);

} // namespace qrv
