// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

namespace qrv {

// Finds many fixed phrases in a text in one scan, the way a case-insensitive
// whole-word pattern per phrase would: letters compare by Unicode case
// folding (any script; diacritics count), and a space in a phrase stands for
// one or more whitespace characters (runs of spaces in a phrase count as
// one). Offsets are UTF-16 code units.
class PhraseTrie {
public:
    // How a found phrase must sit in the text.
    enum class Bounds {
        // No letter, number or "_" directly before or after it.
        WholeWords,
        // Only where the phrase itself begins or ends with such a character:
        // ".env" is found in "x.env", "README.md" not in "README.mdx".
        WordEdges,
    };

    struct Occurrence {
        qsizetype start = 0;
        qsizetype end = 0;
        int value = 0;
    };

    // Adds a phrase with the value reported for it. A blank phrase is ignored;
    // a phrase added twice keeps its first value.
    void insert(const QString& phrase, int value);

    // Every occurrence of every phrase, overlapping ones included, ordered by
    // start and then by length.
    std::vector<Occurrence> findAll(const QString& text, Bounds bounds) const;

private:
    static constexpr char32_t kWhitespaceEdge = U' ';

    struct Node {
        std::vector<std::pair<char32_t, int>> children; // sorted by key
        int value = -1;
        bool startsWithWordCharacter = false;
        bool endsWithWordCharacter = false;
    };

    int child(int node, char32_t key) const;

    // Every scan starts at the root, so its children are also kept in a
    // direct table for the keys most texts use (Latin and Cyrillic).
    static constexpr char32_t kRootTableSize = 0x500;

    std::vector<Node> m_nodes{Node{}};
    std::vector<int> m_rootTable = std::vector<int>(kRootTableSize, -1);
};

} // namespace qrv
