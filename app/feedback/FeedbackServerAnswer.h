// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace qrv {

// How the feedback service's answers are read: its error body and the time
// it asks the client to wait before the next attempt.
namespace FeedbackServerAnswer {

// {"message": string, "data": {"retryAfterSeconds": number|null}|null}.
// Other members are ignored.
struct ErrorBody {
    QString message;
    std::optional<double> retryAfterSeconds;
};

// Nothing when the body does not have that shape (not JSON, no "message" or
// not a string, a "data" that is not an object, a "retryAfterSeconds" that is
// not a number); its retry value then does not count either.
std::optional<ErrorBody> readErrorBody(const QByteArray& body);

// The longest wait the client accepts from an answer. A retry value beyond
// it (an absurd number, an infinity, a date years ahead) is cut to it, so a
// bad answer cannot park the queue for ever or overflow a date.
inline constexpr double kLongestRetrySeconds = 24.0 * 60.0 * 60.0;

// A retry value brought into 0 s .. 24 h; a value that is not a number
// gives nothing.
std::optional<double> clampRetrySeconds(double seconds);

// The retry value of an error body, clamped; nothing without one.
std::optional<double> retryAfterFromBody(const QByteArray& body);

// The retry value of an answer: the error body's first, else the
// "Retry-After" header (empty when the answer has none) as every client
// reads it (HttpHeaderValue::retryAfterSeconds: seconds, or an HTTP date
// counted from the answer's "Date", `dateHeader`, else from `now`).
// Clamped to 0 s .. 24 h.
std::optional<double> retryAfterSeconds(const QByteArray& body, const QByteArray& retryAfterHeader,
                                        const QByteArray& dateHeader, const QDateTime& now);

} // namespace FeedbackServerAnswer
} // namespace qrv
