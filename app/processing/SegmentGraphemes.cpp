// SPDX-License-Identifier: MIT
#include "processing/SegmentGraphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qrv {

namespace {

bool standsAlone(char16_t c)
{
    if (c < 0x300)
        return c != u'\r';
    return (c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x4FF) || (c >= 0x2010 && c <= 0x2027);
}

} // namespace

SegmentGraphemes::SegmentGraphemes(const QString& segment)
{
    if (std::all_of(segment.cbegin(), segment.cend(), [](QChar c) { return standsAlone(c.unicode()); }))
        return;
    m_boundaries.assign(static_cast<size_t>(segment.size()) + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, segment);
    finder.toStart();
    for (qsizetype pos = finder.position(); pos >= 0; pos = finder.toNextBoundary())
        m_boundaries[static_cast<size_t>(pos)] = true;
}

bool SegmentGraphemes::mapsOnto(const QString& segment, qsizetype location, qsizetype length) const
{
    return location >= 0 && length >= 0 && location + length <= segment.size() && isBoundary(location)
           && isBoundary(location + length);
}

} // namespace qrv
