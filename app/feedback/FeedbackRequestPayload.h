// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace qrv {

// One report as it is sent to the feedback service, and as it waits in the
// retry queue. Each member's JSON key is its name. Optional members without
// a value are left out of the JSON, never written as null.
struct FeedbackRequestPayload {
    QString type; // a FeedbackType raw value
    std::optional<QString> title;
    std::optional<QString> email;
    QString message;
    QString appVersion;
    QString platform;
    QString device;
    QString locale;
    std::optional<QString> severity;
    std::optional<QString> pageUrl;
    std::optional<QString> userId;
    std::optional<QString> logs;

    QJsonObject toJson() const;
    // The request body: the object above as compact UTF-8 JSON.
    QByteArray toRequestBody() const;

    // Reads a stored payload: the six required members must be strings; an
    // optional member may be missing or null; unknown members are ignored.
    // Anything else (a member of another type) gives nothing.
    static std::optional<FeedbackRequestPayload> fromJson(const QJsonValue& value);

    friend bool operator==(const FeedbackRequestPayload&, const FeedbackRequestPayload&) = default;
};

} // namespace qrv
