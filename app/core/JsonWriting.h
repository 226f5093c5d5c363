// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

// Compact JSON for stored records: no whitespace, keys in Qt's order, and
// every "/" inside a string written as "\/", the form the stored files have
// always had. Any JSON reader reads it back unchanged.
namespace qrv::json {

QByteArray compact(const QJsonObject& object);
QByteArray compact(const QJsonArray& array);

// The UUID in upper case without braces, as stored files write it.
QString uuidText(const QUuid& id);

// Internet date-time in UTC with whole seconds ("2025-03-14T09:26:53Z").
QString isoDateText(const QDateTime& date);

} // namespace qrv::json
