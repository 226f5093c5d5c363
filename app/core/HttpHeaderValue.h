// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv::HttpHeaderValue {

// Whether `value` can be put into an HTTP header as one opaque word: it
// holds only visible ASCII characters (no line break, tab, space or other
// control character, which could end the header line and start another, and
// no character outside ASCII). An empty value counts as one. Every header
// the app builds from a typed or stored value is checked with this first.
bool isOpaqueWord(const QString& value);

} // namespace qrv::HttpHeaderValue
