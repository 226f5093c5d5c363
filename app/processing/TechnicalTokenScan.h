// SPDX-License-Identifier: MIT
#pragma once

#include "processing/IcuRegex.h"

#include <QStringView>

#include <vector>

namespace qrv {

// The paths, file names and code identifiers of the markdown pass, found by
// hand-written scans. Each scan gives exactly the matches that a left-to-right
// search for its regular expression gives within [start, end) of the text,
// with the look-behind and the look-ahead seeing the whole text:
//
//   paths        (?<![\w`])(?:~\/|\.{1,2}\/|\/)?(?:[A-Za-z0-9_@+.-]+\/)+
//                [A-Za-z0-9_@+.-]+(?:\.[A-Za-z0-9]+)?(?![\w`])
//   file names   (?<![\w`])(?:\.[A-Za-z][A-Za-z0-9_.-]*|Dockerfile|Makefile
//                |README\.md|package-lock\.json|package\.json|tsconfig\.json
//                |docker-compose\.ya?ml|[A-Za-z0-9_@+-][A-Za-z0-9_@+.-]*\.(?:E))(?![\w`])
//                where E is swift|js|jsx|ts|tsx|vue|py|go|rs|java|kt|html|css|scss
//                |json|yml|yaml|toml|xml|md|txt|plist|sh|zsh|bash|sql|mjs|cjs|lock|env
//   identifiers  (?<![\w`])(?:[a-z]+[A-Z][A-Za-z0-9]*|[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]+
//                |[A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+|[A-Za-z_][A-Za-z0-9_]*\(\))(?![\w`])
//
// "\w" is the pattern engine's word character (see isWordCharacter()).
//
// A pattern search tries every start and, from each, backs off through every
// shorter end, comparing thirty extensions at each; on a long run of name
// characters ("d.d.d.…", "aBaB…") that costs milliseconds per ten thousand
// characters. These scans look at each character a bounded number of times.
//
// Offsets are UTF-16 code units, as in QString.
class TechnicalTokenScan final {
public:
    using Span = IcuRegex::Span;

    // Each appends the matches within [start, end) of `text` to `found`,
    // left to right.
    static void paths(QStringView text, qsizetype start, qsizetype end, std::vector<Span>& found);
    static void fileNames(QStringView text, qsizetype start, qsizetype end, std::vector<Span>& found);
    static void identifiers(QStringView text, qsizetype start, qsizetype end, std::vector<Span>& found);

    // A word character of the pattern engine: a letter or another alphabetic
    // character, a mark, a decimal digit, connector punctuation ("_"), or
    // one of the two joiners U+200C and U+200D.
    static bool isWordCharacter(char32_t c);

    // [A-Za-z0-9_@+.-]: the characters of a file name and of a step of a path.
    static bool isNameCharacter(QChar c);
};

} // namespace qrv
