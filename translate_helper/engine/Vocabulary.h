// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qrv::mt {

// A token list of a converted model: token ↔ id. When a token occurs twice,
// the first id wins for lookups.
class Vocabulary {
public:
    explicit Vocabulary(std::vector<std::string> tokens);

    std::size_t size() const { return m_tokens.size(); }
    const std::string& token(std::size_t id) const { return m_tokens.at(id); }
    // The token's id, or `fallback` when the vocabulary lacks it.
    std::size_t idOf(const std::string& token, std::size_t fallback) const;
    bool contains(const std::string& token) const { return m_ids.count(token) != 0; }

    // Reads one vocabulary from a JSON list of strings or from a text file
    // with one token per line.
    static Vocabulary fromJsonFile(const std::string& path);
    static Vocabulary fromTextFile(const std::string& path);

private:
    std::vector<std::string> m_tokens;
    std::unordered_map<std::string, std::size_t> m_ids;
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
