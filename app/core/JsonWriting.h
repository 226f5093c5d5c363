// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

// Compact JSON for stored records: no whitespace, keys in Qt's order, and
// every "/" inside a string written as "\/", the form the stored files have
// always had. Any JSON reader reads it back unchanged.
namespace qrv::json {

QByteArray compact(const QJsonObject& object);
QByteArray compact(const QJsonArray& array);

} // namespace qrv::json
