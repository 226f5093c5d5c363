// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

namespace qrv {

// Grapheme-cluster boundaries of one segment, so that ranges are trimmed and
// checked by whole user-perceived characters. Text made only of characters
// that stand alone (Latin, Cyrillic, punctuation, no combining marks, no
// CR LF) has a boundary at every position and needs no analysis.
class SegmentGraphemes final {
public:
    explicit SegmentGraphemes(const QString& segment);

    bool isBoundary(qsizetype pos) const { return m_boundaries.empty() || m_boundaries[static_cast<size_t>(pos)]; }
    qsizetype next(qsizetype pos) const
    {
        do
            ++pos;
        while (!isBoundary(pos));
        return pos;
    }
    qsizetype previous(qsizetype pos) const
    {
        do
            --pos;
        while (!isBoundary(pos));
        return pos;
    }
    // Whether [location, location + length) lies in `segment` (the one the
    // boundaries were found in) and begins and ends on a boundary.
    bool mapsOnto(const QString& segment, qsizetype location, qsizetype length) const;

private:
    std::vector<bool> m_boundaries;
};

} // namespace qrv
