// SPDX-License-Identifier: MIT
#pragma once

#include "core/DecodingError.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Typed reads of one key of a JSON object, for the readers of stored records.
// Each gives nothing and fills `error` (when given) when the key is missing,
// null or of the wrong type. Integers must be whole numbers in range.
namespace qrv::json {

std::optional<QString> readString(const QJsonObject& object, const QString& key, DecodingError* error);
std::optional<bool> readBool(const QJsonObject& object, const QString& key, DecodingError* error);
std::optional<qint64> readInt64(const QJsonObject& object, const QString& key, DecodingError* error);
std::optional<quint64> readUInt64(const QJsonObject& object, const QString& key, DecodingError* error);

// Optional keys: a missing or null key gives `fallback`; a value of the wrong
// type is still an error (the outer optional is then empty).
std::optional<bool> readOptionalBool(const QJsonObject& object, const QString& key, bool fallback,
                                     DecodingError* error);
std::optional<std::optional<QList<qint64>>> readOptionalInt64List(const QJsonObject& object, const QString& key,
                                                                  DecodingError* error);

// Parses UTF-8 JSON text; anything but a JSON object is a dataCorrupted error.
std::optional<QJsonObject> parseObject(const QByteArray& data, DecodingError* error);

} // namespace qrv::json
