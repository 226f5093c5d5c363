// SPDX-License-Identifier: MIT
#include "Vocabulary.h"

#include "RegularFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace qrv::mt {

Vocabulary::Vocabulary(std::vector<std::string> tokens) : m_tokens(std::move(tokens))
{
    m_ids.reserve(m_tokens.size());
    for (std::size_t i = 0; i < m_tokens.size(); ++i)
        m_ids.emplace(m_tokens[i], i);
}

std::size_t Vocabulary::idOf(const std::string& token, std::size_t fallback) const
{
    const auto it = m_ids.find(token);
    return it == m_ids.end() ? fallback : it->second;
}

Vocabulary Vocabulary::fromJsonFile(const std::string& path)
{
    refuseIrregularFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Could not open the translation model's vocabulary: " + path);
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("The translation model's vocabulary is not valid JSON: " + path + ": " + e.what());
    }
    if (!json.is_array())
        throw std::runtime_error("The translation model's vocabulary is not a JSON list: " + path);
    std::vector<std::string> tokens;
    tokens.reserve(json.size());
    for (const auto& item : json) {
        if (!item.is_string())
            throw std::runtime_error("The translation model's vocabulary holds an entry that is not a string: " + path);
        tokens.push_back(item.get<std::string>());
    }
    return Vocabulary(std::move(tokens));
}

Vocabulary Vocabulary::fromTextFile(const std::string& path)
{
    refuseIrregularFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Could not open the translation model's vocabulary: " + path);
    std::vector<std::string> tokens;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        tokens.push_back(line);
    }
    return Vocabulary(std::move(tokens));
}

namespace {

std::optional<Vocabulary> loadNamed(const std::string& folder, const std::string& stem)
{
    namespace fs = std::filesystem;
    const std::string json = folder + "/" + stem + ".json";
    if (fs::exists(json))
        return Vocabulary::fromJsonFile(json);
    const std::string text = folder + "/" + stem + ".txt";
    if (fs::exists(text))
        return Vocabulary::fromTextFile(text);
    return std::nullopt;
}

} // namespace

VocabularyPair VocabularyPair::load(const std::string& modelFolder)
{
    if (auto shared = loadNamed(modelFolder, "shared_vocabulary")) {
        auto vocabulary = std::make_shared<const Vocabulary>(std::move(*shared));
        return VocabularyPair{vocabulary, vocabulary};
    }
    auto source = loadNamed(modelFolder, "source_vocabulary");
    auto target = loadNamed(modelFolder, "target_vocabulary");
    if (!source || !target) {
        if (loadNamed(modelFolder, "source_vocabulary_1"))
            throw std::runtime_error("The translation model has several source vocabularies (source factors), "
                                     "which this helper does not support.");
        throw std::runtime_error("The translation model has no vocabulary file in " + modelFolder);
    }
    return VocabularyPair{std::make_shared<const Vocabulary>(std::move(*source)),
                          std::make_shared<const Vocabulary>(std::move(*target))};
}

} // namespace qrv::mt
