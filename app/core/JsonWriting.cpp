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

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString isoDateText(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

} // namespace qrv::json
