// SPDX-License-Identifier: MIT
#include "net/ProxyAddress.h"

#include <curl/curl.h>

#include <memory>

namespace qrv {

ProxyAddress readProxyAddress(const QByteArray& address)
{
    // Read as libcurl reads a proxy's address before it connects.
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url)
        return {QStringLiteral("the network library could not read it"), false};
    const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, address.constData(),
                                        CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
    if (code != CURLUE_OK)
        return {QStringLiteral("its address cannot be read (%1)").arg(QString::fromUtf8(curl_url_strerror(code))),
                false};
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme)
        return {QStringLiteral("its address names no scheme"), false};
    const QByteArray name = QByteArray(scheme).toLower();
    curl_free(scheme);
    if (name == "http" || name == "https")
        return {{}, true};
    if (name == "socks4" || name == "socks4a" || name == "socks5" || name == "socks5h")
        return {{}, false};
    return {QStringLiteral("its scheme is none of http, https, socks4, socks4a, socks5 and socks5h"), false};
}

} // namespace qrv
