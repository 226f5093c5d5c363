// SPDX-License-Identifier: MIT
#pragma once

#include "core/ErrorInfo.h"

#include <QString>

namespace qrv {

// Why stored JSON could not be read as a record. The JSON readers of the
// shared value types report it; callers that record stored-data failures turn
// it into an ErrorInfo (domain "qrv.decoding", the kind's number as the code).
struct DecodingError {
    enum class Kind {
        dataCorrupted = 1, // not JSON, or a value outside the allowed set
        keyNotFound = 2,   // a required key is missing
        valueNotFound = 3, // a required key holds null
        typeMismatch = 4,  // a value of the wrong JSON type or range
    };

    Kind kind = Kind::dataCorrupted;
    QString description;

    static DecodingError dataCorrupted(const QString& description) { return {Kind::dataCorrupted, description}; }
    static DecodingError keyNotFound(const QString& key)
    {
        return {Kind::keyNotFound, QStringLiteral("No value for the required key \"%1\".").arg(key)};
    }
    static DecodingError valueNotFound(const QString& key)
    {
        return {Kind::valueNotFound, QStringLiteral("The key \"%1\" holds null.").arg(key)};
    }
    static DecodingError typeMismatch(const QString& key, const QString& expected)
    {
        return {Kind::typeMismatch, QStringLiteral("The key \"%1\" does not hold %2.").arg(key, expected)};
    }

    ErrorInfo toErrorInfo() const { return {QStringLiteral("qrv.decoding"), static_cast<qint64>(kind), description}; }

    friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

} // namespace qrv
