// SPDX-License-Identifier: MIT
#include "core/JsonReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace qrv::json {

namespace {

void fail(DecodingError* error, DecodingError value)
{
    if (error != nullptr)
        *error = std::move(value);
}

// The value under `key`, or nothing (with the error set) when it is absent or null.
std::optional<QJsonValue> required(const QJsonObject& object, const QString& key, DecodingError* error)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isUndefined()) {
        fail(error, DecodingError::keyNotFound(key));
        return std::nullopt;
    }
    if (it->isNull()) {
        fail(error, DecodingError::valueNotFound(key));
        return std::nullopt;
    }
    return *it;
}

// A JSON number that is a whole number within [min, max].
std::optional<qint64> wholeNumber(const QJsonValue& value, double min, double max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < min || d >= max)
        return std::nullopt;
    return value.toInteger();
}

// Whole numbers in [-2^63, 2^63) fit a qint64.
constexpr double kInt64Min = -9223372036854775808.0;
constexpr double kInt64Limit = 9223372036854775808.0;

} // namespace

std::optional<QString> readString(const QJsonObject& object, const QString& key, DecodingError* error)
{
    const auto value = required(object, key, error);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        fail(error, DecodingError::typeMismatch(key, QStringLiteral("a string")));
        return std::nullopt;
    }
    return value->toString();
}

std::optional<bool> readBool(const QJsonObject& object, const QString& key, DecodingError* error)
{
    const auto value = required(object, key, error);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        fail(error, DecodingError::typeMismatch(key, QStringLiteral("a Boolean")));
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<qint64> readInt64(const QJsonObject& object, const QString& key, DecodingError* error)
{
    const auto value = required(object, key, error);
    if (!value)
        return std::nullopt;
    const auto number = wholeNumber(*value, kInt64Min, kInt64Limit);
    if (!number) {
        fail(error, DecodingError::typeMismatch(key, QStringLiteral("a 64-bit integer")));
        return std::nullopt;
    }
    return number;
}

std::optional<quint64> readUInt64(const QJsonObject& object, const QString& key, DecodingError* error)
{
    const auto value = required(object, key, error);
    if (!value)
        return std::nullopt;
    const auto number = wholeNumber(*value, 0.0, kInt64Limit);
    if (!number || *number < 0) {
        fail(error, DecodingError::typeMismatch(key, QStringLiteral("an unsigned integer")));
        return std::nullopt;
    }
    return static_cast<quint64>(*number);
}

std::optional<double> readNumber(const QJsonObject& object, const QString& key, DecodingError* error)
{
    const auto value = required(object, key, error);
    if (!value)
        return std::nullopt;
    if (!value->isDouble()) {
        fail(error, DecodingError::typeMismatch(key, QStringLiteral("a number")));
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<QUuid> readUuid(const QJsonObject& object, const QString& key, DecodingError* error)
{
    const auto text = readString(object, key, error);
    if (!text)
        return std::nullopt;
    const auto id = uuidFromText(*text);
    if (!id)
        fail(error, DecodingError::dataCorrupted(QStringLiteral("The key \"%1\" does not hold a UUID.").arg(key)));
    return id;
}

std::optional<QDateTime> readIsoDate(const QJsonObject& object, const QString& key, DecodingError* error)
{
    const auto text = readString(object, key, error);
    if (!text)
        return std::nullopt;
    const auto date = isoDateFromText(*text);
    if (!date)
        fail(error, DecodingError::dataCorrupted(
                        QStringLiteral("The key \"%1\" does not hold an internet date-time.").arg(key)));
    return date;
}

bool isAbsent(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull();
}

std::optional<bool> readOptionalBool(const QJsonObject& object, const QString& key, bool fallback, DecodingError* error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isBool()) {
        fail(error, DecodingError::typeMismatch(key, QStringLiteral("a Boolean")));
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<std::optional<QList<qint64>>> readOptionalInt64List(const QJsonObject& object, const QString& key,
                                                                  DecodingError* error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QList<qint64>>{};
    if (!value.isArray()) {
        fail(error, DecodingError::typeMismatch(key, QStringLiteral("an array of integers")));
        return std::nullopt;
    }
    QList<qint64> list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        const auto number = wholeNumber(element, kInt64Min, kInt64Limit);
        if (!number) {
            fail(error, DecodingError::typeMismatch(key, QStringLiteral("an array of integers")));
            return std::nullopt;
        }
        list.append(*number);
    }
    return std::optional<QList<qint64>>{list};
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

std::optional<QDateTime> isoDateFromText(const QString& text)
{
    // The internet date-time form only: date, "T", time and a zone designator.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<QJsonObject> parseObject(const QByteArray& data, DecodingError* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, DecodingError::dataCorrupted(QStringLiteral("The data are not valid JSON: %1 at offset %2.")
                                                     .arg(parseError.errorString())
                                                     .arg(parseError.offset)));
        return std::nullopt;
    }
    if (!document.isObject()) {
        fail(error, DecodingError::dataCorrupted(QStringLiteral("The data are not a JSON object.")));
        return std::nullopt;
    }
    return document.object();
}

} // namespace qrv::json
