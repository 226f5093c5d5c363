// SPDX-License-Identifier: MIT
#include "core/GraphemeText.h"

#include <QTextBoundaryFinder>

namespace qrv {

QString leftGraphemes(const QString& text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

} // namespace qrv
