// SPDX-License-Identifier: MIT
#pragma once

#include "processing/CodeSpanCandidates.h"

#include <QString>

#include <vector>

namespace qrv {

// Paths whose steps hold letters outside ASCII ("Проект-Ромашка/config.json",
// "~/Документи/звіт.txt"): the path rule's pattern knows only ASCII names, so
// such a path would be cut at its first non-ASCII letter. One left-to-right
// pass over stretches of word characters, name punctuation and slashes. A
// stretch counts as a path when it has two or more named steps, no "//", and
// something that marks it as a path rather than words joined by a slash
// ("и/или", "км/ч"): a "~/", "./", "../" or "/" in front, a last step with a
// file extension, or a step in ASCII letters below a non-ASCII first one.
class NonAsciiPathScan final {
public:
    NonAsciiPathScan() = delete;

    // The paths of `segment`, left to right, each with `priority`.
    static std::vector<CodeSpanCandidate> find(const QString& segment, int priority);
};

} // namespace qrv
