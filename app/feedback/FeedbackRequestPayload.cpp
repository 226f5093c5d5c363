// SPDX-License-Identifier: MIT
#include "feedback/FeedbackRequestPayload.h"

#include <QJsonDocument>

namespace qrv {

namespace {

void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

// A required member: present and a string.
bool readRequired(const QJsonObject& object, const QString& key, QString& out)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// An optional member: missing or null reads as no value; a string as itself.
bool readOptional(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

QJsonObject FeedbackRequestPayload::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    putOptional(object, QStringLiteral("title"), title);
    putOptional(object, QStringLiteral("email"), email);
    object.insert(QStringLiteral("message"), message);
    object.insert(QStringLiteral("appVersion"), appVersion);
    object.insert(QStringLiteral("platform"), platform);
    object.insert(QStringLiteral("device"), device);
    object.insert(QStringLiteral("locale"), locale);
    putOptional(object, QStringLiteral("severity"), severity);
    putOptional(object, QStringLiteral("pageUrl"), pageUrl);
    putOptional(object, QStringLiteral("userId"), userId);
    putOptional(object, QStringLiteral("logs"), logs);
    return object;
}

QByteArray FeedbackRequestPayload::toRequestBody() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<FeedbackRequestPayload> FeedbackRequestPayload::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    FeedbackRequestPayload payload;
    const bool ok = readRequired(object, QStringLiteral("type"), payload.type)
                    && readOptional(object, QStringLiteral("title"), payload.title)
                    && readOptional(object, QStringLiteral("email"), payload.email)
                    && readRequired(object, QStringLiteral("message"), payload.message)
                    && readRequired(object, QStringLiteral("appVersion"), payload.appVersion)
                    && readRequired(object, QStringLiteral("platform"), payload.platform)
                    && readRequired(object, QStringLiteral("device"), payload.device)
                    && readRequired(object, QStringLiteral("locale"), payload.locale)
                    && readOptional(object, QStringLiteral("severity"), payload.severity)
                    && readOptional(object, QStringLiteral("pageUrl"), payload.pageUrl)
                    && readOptional(object, QStringLiteral("userId"), payload.userId)
                    && readOptional(object, QStringLiteral("logs"), payload.logs);
    if (!ok)
        return std::nullopt;
    return payload;
}

} // namespace qrv
