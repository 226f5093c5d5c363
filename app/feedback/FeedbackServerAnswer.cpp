// SPDX-License-Identifier: MIT
#include "feedback/FeedbackServerAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace qrv::FeedbackServerAnswer {

namespace {

// "EEE, dd MMM yyyy HH:mm:ss GMT", English names, always in GMT.
std::optional<QDateTime> readHttpDate(const QString& text)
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

std::optional<ErrorBody> readErrorBody(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (!message.isString())
        return std::nullopt;
    ErrorBody result;
    result.message = message.toString();
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        return result;
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue retry = data.toObject().value(QStringLiteral("retryAfterSeconds"));
    if (retry.isUndefined() || retry.isNull())
        return result;
    if (!retry.isDouble())
        return std::nullopt;
    result.retryAfterSeconds = retry.toDouble();
    return result;
}

std::optional<double> clampRetrySeconds(double seconds)
{
    if (std::isnan(seconds))
        return std::nullopt;
    return std::clamp(seconds, 0.0, kLongestRetrySeconds);
}

std::optional<double> retryAfterFromBody(const QByteArray& body)
{
    const std::optional<ErrorBody> error = readErrorBody(body);
    if (!error || !error->retryAfterSeconds)
        return std::nullopt;
    return clampRetrySeconds(*error->retryAfterSeconds);
}

std::optional<double> retryAfterSeconds(const QByteArray& body, const QByteArray& retryAfterHeader,
                                        const QDateTime& now)
{
    if (std::optional<double> fromBody = retryAfterFromBody(body))
        return fromBody;
    if (retryAfterHeader.isNull())
        return std::nullopt;
    const QString raw = QString::fromLatin1(retryAfterHeader);
    if (std::optional<double> seconds = readNumber(raw.trimmed()))
        return clampRetrySeconds(*seconds);
    if (std::optional<QDateTime> date = readHttpDate(raw))
        return clampRetrySeconds(double(now.msecsTo(*date)) / 1000.0);
    return std::nullopt;
}

} // namespace qrv::FeedbackServerAnswer
