// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace qrv::HttpHeaderValue {

// Whether `value` can be put into an HTTP header as one opaque word: it
// holds only visible ASCII characters (no line break, tab, space or other
// control character, which could end the header line and start another, and
// no character outside ASCII). An empty value counts as one. Every header
// the app builds from a typed or stored value is checked with this first.
bool isOpaqueWord(const QString& value);

// An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT": English names, always in
// GMT) as a time in UTC; nothing for any other text.
std::optional<QDateTime> httpDate(const QString& text);

// The wait a "Retry-After" value asks for, in seconds: a decimal number of
// seconds (blanks around it allowed), or an HTTP date counted from `now`
// (negative when it has passed). Nothing for an empty or any other value.
// Lenient: the feedback queue clamps what it gets.
std::optional<double> retryAfterSeconds(const QByteArray& value, const QDateTime& now);

// The same wait read as HTTP defines it: a count of whole seconds in
// decimal digits only (blanks around it allowed; a count too long for a
// 64-bit number gives infinity), or an HTTP date counted from `now`
// (negative when it has passed). Nothing for an empty or any other value: a
// sign, a fraction or an exponent is not a count of seconds.
std::optional<double> retryAfterDelay(const QByteArray& value, const QDateTime& now);

// The wait an answer's "Retry-After" asks for, as the user is told it:
// retryAfterDelay() counted from the answer's own "Date" (`dateHeader`), or
// from `now` when it has none, rounded up to whole seconds. Nothing when it
// asks for no wait (zero, a date already past) or for more than a day (a
// date years ahead, a count of many digits), which says nothing a user can
// act on.
std::optional<std::chrono::seconds> retryAfterWait(const QByteArray& value, const QByteArray& dateHeader,
                                                   const QDateTime& now);

} // namespace qrv::HttpHeaderValue
