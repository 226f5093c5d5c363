// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrv::mt {

// A token list of a converted model: token ↔ id. When a token occurs twice,
// the first id wins for lookups. The tokens are held back to back in one
// block with their offsets, and indexed by an open-addressing table of ids:
// a vocabulary of tens of thousands of tokens takes a few blocks of memory
// instead of a string and a node per token, which a fresh helper process
// would have to fault in page by page.
class Vocabulary {
public:
    explicit Vocabulary(const std::vector<std::string>& tokens);

    std::size_t size() const { return m_offsets.size() - 1; }
    // Throws std::out_of_range for an id past the end.
    std::string_view token(std::size_t id) const;
    // The token's id, or `fallback` when the vocabulary lacks it.
    std::size_t idOf(std::string_view token, std::size_t fallback) const;
    bool contains(std::string_view token) const { return find(token) != kEmpty; }

    // Reads one vocabulary from a JSON list of strings or from a text file
    // with one token per line.
    static Vocabulary fromJsonFile(const std::string& path);
    static Vocabulary fromTextFile(const std::string& path);

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    Vocabulary() = default;
    // Room for tokens of `bytes` bytes in all, `count` of them at most.
    void reserve(std::size_t bytes, std::size_t count);
    void add(std::string_view token);
    // Builds the id table once every token is added.
    void index();
    std::string_view at(std::uint32_t id) const
    {
        return std::string_view(m_bytes).substr(m_offsets[id], m_offsets[id + 1] - m_offsets[id]);
    }
    // The id of the token's first entry, or kEmpty.
    std::uint32_t find(std::string_view token) const;

    std::string m_bytes;                     // every token, back to back
    std::vector<std::uint32_t> m_offsets{0}; // token i is [m_offsets[i], m_offsets[i + 1])
    std::vector<std::uint32_t> m_slots;      // ids; a power of two at least twice the tokens
};

// The source and target vocabularies of a model folder: either one shared
// vocabulary ("shared_vocabulary.json" or ".txt") or a source and a target
// one ("source_vocabulary.*" and "target_vocabulary.*"). JSON is preferred to
// text when both exist. Throws when none is there.
struct VocabularyPair {
    // One object for both sides when the model shares its vocabulary.
    std::shared_ptr<const Vocabulary> source;
    std::shared_ptr<const Vocabulary> target;

    static VocabularyPair load(const std::string& modelFolder);
};

} // namespace qrv::mt
