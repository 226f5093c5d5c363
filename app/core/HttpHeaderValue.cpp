// SPDX-License-Identifier: MIT
#include "core/HttpHeaderValue.h"

#include <algorithm>

namespace qrv::HttpHeaderValue {

bool isOpaqueWord(const QString& value)
{
    return std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

} // namespace qrv::HttpHeaderValue
