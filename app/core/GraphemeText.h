// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// The first `limit` user-perceived characters of `text`: a letter with its
// combining marks or an emoji sequence counts as one and is never cut in
// two. The whole text when it is no longer than that.
QString leftGraphemes(const QString& text, int limit);

// The first `units` UTF-16 code units of `text`, one fewer when the cut would
// leave the first half of a surrogate pair at the end: never half a
// character. The whole text when it is no longer than that.
QString leftWholeCodePoints(const QString& text, qsizetype units);

} // namespace qrv
