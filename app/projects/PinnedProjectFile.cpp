// SPDX-License-Identifier: MIT
#include "projects/PinnedProjectFile.h"

#include "core/JsonReading.h"
#include "core/JsonWriting.h"

namespace qrv {

QJsonObject PinnedProjectFile::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("addedAt"), json::isoDateText(addedAt));
    object.insert(QStringLiteral("id"), json::uuidText(id));
    object.insert(QStringLiteral("isDirectory"), isDirectory);
    object.insert(QStringLiteral("relativePath"), relativePath);
    return object;
}

std::optional<PinnedProjectFile> PinnedProjectFile::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto addedAt = json::readIsoDate(object, QStringLiteral("addedAt"));
    const auto id = json::readUuid(object, QStringLiteral("id"));
    const QJsonValue isDirectory = object.value(QStringLiteral("isDirectory"));
    const auto relativePath = json::readString(object, QStringLiteral("relativePath"));
    if (!addedAt || !id || !isDirectory.isBool() || !relativePath)
        return std::nullopt;
    return PinnedProjectFile{*id, *relativePath, isDirectory.toBool(), *addedAt};
}

} // namespace qrv
