// SPDX-License-Identifier: MIT
#include "net/EnvironmentProxy.h"

#include <QByteArrayList>
#include <QRegularExpression>

namespace qrv {

namespace {

QByteArray firstSet(std::initializer_list<QByteArray> names)
{
    for (const QByteArray& name : names) {
        const QByteArray value = qgetenv(name.constData());
        if (!value.trimmed().isEmpty())
            return value;
    }
    return {};
}

bool noProxyNames(const QString& host)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QString list = QString::fromLocal8Bit(firstSet({"no_proxy", "NO_PROXY"}));
    for (QString entry : list.split(separators, Qt::SkipEmptyParts)) {
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.endsWith(QLatin1Char('.')))
            entry.chop(1);
        if (host.compare(entry, Qt::CaseInsensitive) == 0
            || host.endsWith(QLatin1Char('.') + entry, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QByteArray environmentProxyFor(const QUrl& url)
{
    QString host = url.host();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (noProxyNames(host))
        return {};
    const QByteArray scheme = url.scheme().toLower().toLatin1();
    const QByteArray own = scheme + "_proxy";
    return scheme == "http" ? firstSet({own, "all_proxy", "ALL_PROXY"})
                            : firstSet({own, own.toUpper(), "all_proxy", "ALL_PROXY"});
}

} // namespace qrv
