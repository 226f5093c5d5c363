// SPDX-License-Identifier: MIT
#include "core/GraphemeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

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

QString leftWholeCodePoints(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    qsizetype cut = std::max<qsizetype>(units, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

} // namespace qrv
