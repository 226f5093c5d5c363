// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// A flag as logs, feedback reports and analytics events write it.
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace qrv
