// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

namespace qrv {

// Whether libcurl, left to read the environment, sends a request for `url`
// through a proxy: "<scheme>_proxy" (or its upper-case name, except
// HTTP_PROXY), else all_proxy or ALL_PROXY, unless no_proxy (or NO_PROXY)
// is "*" or names the host or a domain above it. Tells a failed connection
// to the proxy from one to the server.
bool environmentProxyApplies(const QUrl& url);

} // namespace qrv
