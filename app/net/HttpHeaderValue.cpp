// SPDX-License-Identifier: MIT
#include "net/HttpHeaderValue.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace qrv::HttpHeaderValue {

namespace {

// A whole decimal floating-point number, as the C locale writes it.
std::optional<double> readNumber(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok && !std::isinf(value))
        return std::nullopt;
    return value;
}

} // namespace

bool isOpaqueWord(const QString& value)
{
    return std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

std::optional<QDateTime> httpDate(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                       "(\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    const QDate date(match.captured(4).toInt(), int(months.indexOf(match.captured(3))) + 1, match.captured(2).toInt());
    const QTime time(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<double> retryAfterSeconds(const QByteArray& value, const QByteArray& dateHeader, const QDateTime& now)
{
    if (value.isEmpty())
        return std::nullopt;
    const QString raw = QString::fromLatin1(value);
    if (std::optional<double> seconds = readNumber(raw.trimmed()))
        return seconds;
    if (std::optional<QDateTime> date = httpDate(raw)) {
        const std::optional<QDateTime> sent = httpDate(QString::fromLatin1(dateHeader));
        return double(sent.value_or(now).msecsTo(*date)) / 1000.0;
    }
    return std::nullopt;
}

std::optional<std::chrono::seconds> retryAfterWait(const QByteArray& value, const QByteArray& dateHeader,
                                                   const QDateTime& now)
{
    const std::optional<double> seconds = retryAfterSeconds(value, dateHeader, now);
    constexpr double kLongestWait = 24.0 * 60.0 * 60.0;
    if (!seconds || std::isnan(*seconds) || *seconds <= 0.0 || *seconds > kLongestWait)
        return std::nullopt;
    return std::chrono::seconds(static_cast<qint64>(std::ceil(*seconds)));
}

} // namespace qrv::HttpHeaderValue
