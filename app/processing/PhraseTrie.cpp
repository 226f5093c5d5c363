// SPDX-License-Identifier: MIT
#include "processing/PhraseTrie.h"

#include "processing/TextClasses.h"

#include <QList>

#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

namespace qrv {

namespace {

// Simple case folding, from a table for the Basic Multilingual Plane (which
// folds into itself), built once.
char32_t folded(char32_t c)
{
    static const std::unique_ptr<const char16_t[]> table = [] {
        auto built = std::make_unique<char16_t[]>(0x10000);
        for (char32_t bmp = 0; bmp < 0x10000; ++bmp) {
            const UChar32 f = u_foldCase(static_cast<UChar32>(bmp), U_FOLD_CASE_DEFAULT);
            built[bmp] = f < 0x10000 ? static_cast<char16_t>(f) : static_cast<char16_t>(bmp);
        }
        return std::unique_ptr<const char16_t[]>(std::move(built));
    }();
    if (c < 0x10000)
        return table[c];
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

qsizetype codeUnits(char32_t c)
{
    return c > 0xFFFF ? 2 : 1;
}

} // namespace

int PhraseTrie::child(int node, char32_t key) const
{
    if (node == 0 && key < kRootTableSize)
        return m_rootTable[key];
    const auto& children = m_nodes[static_cast<size_t>(node)].children;
    const auto it = std::lower_bound(children.begin(), children.end(), key,
                                     [](const std::pair<char32_t, int>& c, char32_t k) { return c.first < k; });
    return it != children.end() && it->first == key ? it->second : -1;
}

void PhraseTrie::insert(const QString& phrase, int value)
{
    const QList<uint> codePoints = text::trimmed(phrase).toUcs4();
    if (codePoints.isEmpty())
        return;
    int node = 0;
    bool afterWhitespace = false;
    for (const uint c : codePoints) {
        const bool whitespace = text::isWhitespaceOrNewline(c);
        if (whitespace && afterWhitespace)
            continue;
        afterWhitespace = whitespace;
        const char32_t key = whitespace ? kWhitespaceEdge : folded(c);
        int next = child(node, key);
        if (next < 0) {
            next = static_cast<int>(m_nodes.size());
            m_nodes.push_back(Node{});
            auto& children = m_nodes[static_cast<size_t>(node)].children;
            const auto at = std::lower_bound(children.begin(), children.end(), key,
                                             [](const std::pair<char32_t, int>& e, char32_t k) { return e.first < k; });
            children.insert(at, {key, next});
            if (node == 0 && key < kRootTableSize)
                m_rootTable[key] = next;
        }
        node = next;
    }
    Node& terminal = m_nodes[static_cast<size_t>(node)];
    if (terminal.value >= 0)
        return;
    terminal.value = value;
    terminal.startsWithWordCharacter = text::isWordCharacter(codePoints.first());
    terminal.endsWithWordCharacter = text::isWordCharacter(codePoints.last());
}

std::vector<PhraseTrie::Occurrence> PhraseTrie::findAll(const QString& text, Bounds bounds) const
{
    std::vector<Occurrence> found;
    const qsizetype size = text.size();
    // The end of the last run of whitespace walked over. Every scan that
    // enters a run leaves it at the same place, so a run is measured once,
    // not once for every start inside it.
    qsizetype whitespaceFrom = -1;
    qsizetype whitespaceTo = -1;
    auto endOfWhitespace = [&](qsizetype pos) {
        if (pos < whitespaceFrom || pos >= whitespaceTo) {
            whitespaceFrom = pos;
            whitespaceTo = pos;
            while (whitespaceTo < size && text::isWhitespaceOrNewline(text.at(whitespaceTo).unicode()))
                ++whitespaceTo;
        }
        return whitespaceTo;
    };
    for (qsizetype start = 0; start < size;) {
        const char32_t first = text::codePointAt(text, start);
        const qsizetype firstUnits = codeUnits(first);
        const bool wordBefore = start > 0 && text::isWordCharacter(text::codePointBefore(text, start));
        // Inside a word nothing can start: a phrase that begins with a word
        // character needs a boundary, and one that begins otherwise does not
        // match a word character.
        if (wordBefore && (bounds == Bounds::WholeWords || text::isWordCharacter(first))) {
            start += firstUnits;
            continue;
        }
        int node = 0;
        qsizetype pos = start;
        while (node >= 0) {
            const Node& n = m_nodes[static_cast<size_t>(node)];
            if (n.value >= 0 && pos > start) {
                const bool wordAfter = pos < size && text::isWordCharacter(text::codePointAt(text, pos));
                const bool fitsBefore = !wordBefore || (bounds == Bounds::WordEdges && !n.startsWithWordCharacter);
                const bool fitsAfter = !wordAfter || (bounds == Bounds::WordEdges && !n.endsWithWordCharacter);
                if (fitsBefore && fitsAfter)
                    found.push_back({start, pos, n.value});
            }
            if (pos >= size)
                break;
            const char32_t c = text::codePointAt(text, pos);
            if (text::isWhitespaceOrNewline(c)) {
                node = child(node, kWhitespaceEdge);
                if (node >= 0)
                    pos = endOfWhitespace(pos);
            } else {
                node = child(node, folded(c));
                pos += codeUnits(c);
            }
        }
        start += firstUnits;
    }
    return found;
}

} // namespace qrv
