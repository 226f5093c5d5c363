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

// The one reading of a "Retry-After" header, every client's: the wait it
// asks for in seconds. A decimal number (blanks around it allowed; a sign,
// a fraction and an exponent read as written, a number too large for a
// double as infinity) or an HTTP date, counted from the answer's own "Date"
// (`dateHeader`) when that is a date, else from `now`: the server's clock
// against its own, so a client clock that is wrong does not move the wait.
// Negative when it has passed; nothing for an empty or any other value.
std::optional<double> retryAfterSeconds(const QByteArray& value, const QByteArray& dateHeader, const QDateTime& now);

// retryAfterSeconds() as the user is told it: rounded up to whole seconds.
// Nothing when it asks for no wait (zero, a date already past) or for more
// than a day (a date years ahead, a count of many digits), which says
// nothing a user can act on.
std::optional<std::chrono::seconds> retryAfterWait(const QByteArray& value, const QByteArray& dateHeader,
                                                   const QDateTime& now);

} // namespace qrv::HttpHeaderValue
