// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QString>

namespace qrv {

// A size in bytes as the interface shows it: decimal units (1 MB is
// 1,000,000 bytes), at most one decimal below 100 of a unit and none from
// 100 on, a whole value without ".0", the decimal separator of the interface
// language and the unit templates "size.bytes" to "size.tb" ("75 MB",
// "1.5 GB"; "1,5 ГБ"). A rounding that reaches a thousand moves to the next
// unit.
QString byteCountText(qint64 bytes, InterfaceLanguage language);

} // namespace qrv
