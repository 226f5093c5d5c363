// SPDX-License-Identifier: MIT
#include "core/JsonWriting.h"

#include <QJsonDocument>

namespace qrv::json {

namespace {

// "/" never occurs in JSON outside a string, so escaping every one of them
// touches string contents only.
QByteArray escapeSlashes(QByteArray json)
{
    return json.replace('/', QByteArrayLiteral("\\/"));
}

} // namespace

QByteArray compact(const QJsonObject& object)
{
    return escapeSlashes(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray compact(const QJsonArray& array)
{
    return escapeSlashes(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace qrv::json
