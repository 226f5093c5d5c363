// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// The first `limit` user-perceived characters of `text`: a letter with its
// combining marks or an emoji sequence counts as one and is never cut in
// two. The whole text when it is no longer than that.
QString leftGraphemes(const QString& text, int limit);

} // namespace qrv
