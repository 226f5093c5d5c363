// SPDX-License-Identifier: MIT
#pragma once

#include "processing/IcuRegex.h"

#include <QString>

#include <vector>

namespace qrv {

class SegmentGraphemes;

// A range of a segment that one rule of the markdown pass would wrap in a
// code span, with the rule's priority.
struct CodeSpanCandidate {
    qsizetype location = 0;
    qsizetype length = 0;
    int priority = 0;
    qsizetype end() const { return location + length; }
};

// Which of the ranges the markdown pass's rules found become code spans:
// each is trimmed to its token, and the ones that are pieces of an address,
// blank, product names or against a backtick are dropped; of overlapping
// ones the one of highest priority, then the longest, then the first stays.
class CodeSpanCandidates final {
public:
    CodeSpanCandidates() = delete;

    // Drops whitespace and punctuation from both edges of a match.
    static CodeSpanCandidate trimmed(CodeSpanCandidate range, const QString& segment,
                                     const SegmentGraphemes& graphemes);
    // The candidates to wrap, ordered and not overlapping.
    static std::vector<CodeSpanCandidate> selected(std::vector<CodeSpanCandidate> candidates, const QString& segment,
                                                   const SegmentGraphemes& graphemes,
                                                   const std::vector<IcuRegex::Span>& addresses);
};

} // namespace qrv
