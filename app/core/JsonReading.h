// SPDX-License-Identifier: MIT
#pragma once

#include "core/DecodingError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Strict typed reads of one key of a JSON object, for the readers of stored
// records. Each gives nothing and fills `error` (when given) when the key is
// missing, null or of the wrong type, so the caller can fail the record that
// holds it. Integers must be whole numbers in range.
namespace qrv::json {

std::optional<QString> readString(const QJsonObject& object, const QString& key, DecodingError* error = nullptr);
std::optional<bool> readBool(const QJsonObject& object, const QString& key, DecodingError* error = nullptr);
std::optional<qint64> readInt64(const QJsonObject& object, const QString& key, DecodingError* error = nullptr);
std::optional<quint64> readUInt64(const QJsonObject& object, const QString& key, DecodingError* error = nullptr);
// Any JSON number, fractions included.
std::optional<double> readNumber(const QJsonObject& object, const QString& key, DecodingError* error = nullptr);
// A UUID in its 36-character text form (see uuidFromText).
std::optional<QUuid> readUuid(const QJsonObject& object, const QString& key, DecodingError* error = nullptr);
// An internet date-time (see isoDateFromText), in UTC.
std::optional<QDateTime> readIsoDate(const QJsonObject& object, const QString& key, DecodingError* error = nullptr);

// Whether the key is absent or null (the form of an optional key left out).
bool isAbsent(const QJsonObject& object, const QString& key);

// Optional keys: a missing or null key gives `fallback`; a value of the wrong
// type is still an error (the outer optional is then empty).
std::optional<bool> readOptionalBool(const QJsonObject& object, const QString& key, bool fallback,
                                     DecodingError* error);
std::optional<std::optional<QList<qint64>>> readOptionalInt64List(const QJsonObject& object, const QString& key,
                                                                  DecodingError* error);

// A UUID in its 36-character text form, either letter case, without braces.
std::optional<QUuid> uuidFromText(const QString& text);

// Internet date-time only: date, "T", time with optional fraction and a zone
// designator ("2025-03-14T09:26:53Z", "...+02:00"); given back in UTC.
std::optional<QDateTime> isoDateFromText(const QString& text);

// Parses UTF-8 JSON text; anything but a JSON object is a dataCorrupted error.
std::optional<QJsonObject> parseObject(const QByteArray& data, DecodingError* error);

} // namespace qrv::json
