// SPDX-License-Identifier: MIT
#include "net/ProxyAddress.h"

#include <QRegularExpression>

#include <curl/curl.h>

#include <memory>

namespace qrv {

namespace {

// `address` without what stands between its scheme (or its start) and its
// last "@": "" when it carries no user.
QString userInfoOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return {};
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    const qsizetype start = schemeEnd >= 0 && schemeEnd < at ? schemeEnd + 3 : 0;
    return address.mid(start, at + 1 - start);
}

} // namespace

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

QString withoutPasswords(QString text, const QByteArray& proxy, bool cutAtEnd)
{
    if (cutAtEnd) {
        static const QRegularExpression lastWord(QStringLiteral("[^\\s]*$"));
        text.remove(lastWord);
    }
    // The proxy's own, found however it is written (a password may hold
    // what no address does).
    const QString own = userInfoOf(QString::fromUtf8(proxy));
    if (!own.isEmpty())
        text.replace(own, QString());
    // Any other: a word's text up to its last "@", after its scheme.
    static const QRegularExpression userInfo(
        QStringLiteral("(?<![^\\s'\"(\\[])((?:[A-Za-z][A-Za-z0-9+.-]*://)?)[^\\s'\"]*@"));
    text.replace(userInfo, QStringLiteral("\\1"));
    return text;
}

} // namespace qrv
