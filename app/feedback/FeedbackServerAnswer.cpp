// SPDX-License-Identifier: MIT
#include "feedback/FeedbackServerAnswer.h"

#include "net/HttpHeaderValue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace qrv::FeedbackServerAnswer {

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
                                        const QByteArray& dateHeader, const QDateTime& now)
{
    if (std::optional<double> fromBody = retryAfterFromBody(body))
        return fromBody;
    if (std::optional<double> seconds = HttpHeaderValue::retryAfterSeconds(retryAfterHeader, dateHeader, now))
        return clampRetrySeconds(*seconds);
    return std::nullopt;
}

} // namespace qrv::FeedbackServerAnswer
