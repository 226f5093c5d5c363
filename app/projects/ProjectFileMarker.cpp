// SPDX-License-Identifier: MIT
#include "projects/ProjectFileMarker.h"

#include "core/JsonReading.h"
#include "core/JsonWriting.h"

namespace qrv {

QJsonObject ProjectFileMarker::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), json::uuidText(id));
    object.insert(QStringLiteral("kind"), rawValue(kind));
    object.insert(QStringLiteral("relativePath"), relativePath);
    object.insert(QStringLiteral("displayName"), displayName);
    if (insertionText)
        object.insert(QStringLiteral("insertionText"), *insertionText);
    object.insert(QStringLiteral("timeOffset"), timeOffset);
    return object;
}

std::optional<ProjectFileMarker> ProjectFileMarker::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ProjectFileMarker marker;

    const auto id = json::readUuid(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    marker.id = *id;

    if (!json::isAbsent(object, QStringLiteral("kind"))) {
        const QJsonValue kind = object.value(QStringLiteral("kind"));
        if (!kind.isString())
            return std::nullopt;
        const auto parsed = markerKindFromRawValue(kind.toString());
        if (!parsed)
            return std::nullopt;
        marker.kind = *parsed;
    }

    const auto relativePath = json::readString(object, QStringLiteral("relativePath"));
    const auto displayName = relativePath ? json::readString(object, QStringLiteral("displayName")) : std::nullopt;
    if (!relativePath || !displayName)
        return std::nullopt;
    marker.relativePath = *relativePath;
    marker.displayName = *displayName;

    if (!json::isAbsent(object, QStringLiteral("insertionText"))) {
        const QJsonValue text = object.value(QStringLiteral("insertionText"));
        if (!text.isString())
            return std::nullopt;
        marker.insertionText = text.toString();
    }

    const auto offset = json::readNumber(object, QStringLiteral("timeOffset"));
    if (!offset)
        return std::nullopt;
    marker.timeOffset = *offset;
    return marker;
}

} // namespace qrv
