// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// A QString from UTF-8 text in the source, for tables of Cyrillic and mixed text.
inline QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace qrv
