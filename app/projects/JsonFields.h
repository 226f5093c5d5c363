// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace qrv::json {

// Strict readers for stored JSON: a missing key, null or a value of another
// type gives nothing, so the caller can fail the record that holds it.

// A UUID in its 36-character text form, either letter case.
std::optional<QUuid> uuidFromText(const QString& text);
// The UUID in upper case, as stored files write it.
QString uuidText(const QUuid& id);

std::optional<QUuid> requiredUuid(const QJsonObject& object, const QString& key);
std::optional<QString> requiredString(const QJsonObject& object, const QString& key);
std::optional<double> requiredNumber(const QJsonObject& object, const QString& key);

// Internet date-time in UTC with whole seconds ("2025-03-14T09:26:53Z").
QString isoDateText(const QDateTime& date);
std::optional<QDateTime> isoDateFromText(const QString& text);
std::optional<QDateTime> requiredIsoDate(const QJsonObject& object, const QString& key);

// Whether the key is absent or null (the form of an optional key left out).
bool isAbsent(const QJsonObject& object, const QString& key);

} // namespace qrv::json
