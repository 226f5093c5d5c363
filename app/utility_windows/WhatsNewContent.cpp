// SPDX-License-Identifier: MIT
#include "utility_windows/WhatsNewContent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qrv {

namespace {

// Thrown inside the decoder only, to reject the whole file at once.
struct Rejected {};

QString requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw Rejected{};
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw Rejected{};
    return value.toString();
}

QJsonObject asObject(const QJsonValue& value)
{
    if (!value.isObject())
        throw Rejected{};
    return value.toObject();
}

WhatsNewLink decodeLink(const QJsonObject& object)
{
    WhatsNewLink link;
    link.title = requiredString(object, "title");
    const QString address = requiredString(object, "url");
    link.url = QUrl(address, QUrl::StrictMode);
    if (address.trimmed().isEmpty() || !link.url.isValid())
        throw Rejected{};
    return link;
}

WhatsNewMedia decodeMedia(const QJsonObject& object)
{
    WhatsNewMedia media;
    const QString type = requiredString(object, "type");
    if (type == QLatin1String("image"))
        media.type = WhatsNewMedia::MediaType::image;
    else if (type == QLatin1String("video"))
        media.type = WhatsNewMedia::MediaType::video;
    else if (type == QLatin1String("videoLoop"))
        media.type = WhatsNewMedia::MediaType::videoLoop;
    else
        throw Rejected{};
    media.file = requiredString(object, "file");
    media.poster = optionalString(object, "poster");
    return media;
}

WhatsNewItem decodeItem(const QJsonObject& object)
{
    WhatsNewItem item;
    item.id = QUuid::createUuid();
    item.title = requiredString(object, "title");
    item.body = requiredString(object, "body");
    item.linkPrefix = optionalString(object, "linkPrefix");
    const QJsonValue links = object.value(QLatin1String("links"));
    if (!links.isUndefined() && !links.isNull()) {
        if (!links.isArray())
            throw Rejected{};
        for (const QJsonValue& link : links.toArray())
            item.links.append(decodeLink(asObject(link)));
    }
    const QJsonValue media = object.value(QLatin1String("media"));
    if (!media.isUndefined() && !media.isNull())
        item.media = decodeMedia(asObject(media));
    return item;
}

} // namespace

std::optional<WhatsNewContent> decodeWhatsNewContent(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        const QJsonObject root = document.object();
        WhatsNewContent content;
        content.subtitle = optionalString(root, "subtitle");
        const QJsonValue items = root.value(QLatin1String("items"));
        if (!items.isArray())
            throw Rejected{};
        for (const QJsonValue& item : items.toArray())
            content.items.append(decodeItem(asObject(item)));
        return content;
    } catch (const Rejected&) {
        return std::nullopt;
    }
}

} // namespace qrv
