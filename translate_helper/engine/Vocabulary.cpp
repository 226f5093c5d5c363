// SPDX-License-Identifier: MIT
#include "Vocabulary.h"

#include "RegularFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

namespace qrv::mt {

Vocabulary::Vocabulary(const std::vector<std::string>& tokens)
{
    for (const std::string& token : tokens)
        add(token);
    index();
}

void Vocabulary::add(std::string_view token)
{
    if (m_offsets.size() >= kEmpty)
        throw std::runtime_error("The translation model's vocabulary has too many tokens.");
    m_bytes.append(token);
    m_offsets.push_back(m_bytes.size());
}

void Vocabulary::index()
{
    std::size_t slots = 2;
    while (slots < 2 * size())
        slots *= 2;
    m_slots.assign(slots, kEmpty);
    const std::size_t mask = slots - 1;
    for (std::uint32_t id = 0; id < size(); ++id) {
        const std::string_view token = at(id);
        std::size_t slot = std::hash<std::string_view>{}(token)&mask;
        while (m_slots[slot] != kEmpty && at(m_slots[slot]) != token)
            slot = (slot + 1) & mask;
        if (m_slots[slot] == kEmpty) // a repeated token keeps its first id
            m_slots[slot] = id;
    }
}

std::string_view Vocabulary::token(std::size_t id) const
{
    if (id >= size())
        throw std::out_of_range("token id " + std::to_string(id) + " is outside the vocabulary");
    return at(static_cast<std::uint32_t>(id));
}

std::uint32_t Vocabulary::find(std::string_view token) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(token)&mask; m_slots[slot] != kEmpty;
         slot = (slot + 1) & mask) {
        if (at(m_slots[slot]) == token)
            return m_slots[slot];
    }
    return kEmpty;
}

std::size_t Vocabulary::idOf(std::string_view token, std::size_t fallback) const
{
    const std::uint32_t id = find(token);
    return id == kEmpty ? fallback : id;
}

namespace {

// Collects the strings of a JSON list as the parser meets them, without
// building the document first: a vocabulary has tens of thousands of
// entries, and a document of them would cost a node and a copy each.
// Anything but one list of strings stops the parse with the reason.
class TokenListReader : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Fault { None, NotAList, NotAString };

    explicit TokenListReader(const std::function<void(std::string_view)>& add) : m_add(add) {}

    Fault fault = Fault::None;

    bool null() override { return notAString(); }
    bool boolean(bool) override { return notAString(); }
    bool number_integer(number_integer_t) override { return notAString(); }
    bool number_unsigned(number_unsigned_t) override { return notAString(); }
    bool number_float(number_float_t, const string_t&) override { return notAString(); }
    bool binary(binary_t&) override { return notAString(); }
    bool string(string_t& value) override
    {
        if (m_depth != 1)
            return notAString();
        m_add(value);
        return true;
    }
    bool start_object(std::size_t) override { return notAString(); }
    bool key(string_t&) override { return notAString(); }
    bool end_object() override { return notAString(); }
    bool start_array(std::size_t) override
    {
        if (m_depth != 0)
            return notAString();
        m_depth = 1;
        return true;
    }
    bool end_array() override
    {
        m_depth = 0;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        m_error = e.what();
        return false;
    }

    const std::string& error() const { return m_error; }

private:
    // A value where only the list itself or one of its strings may stand.
    bool notAString()
    {
        fault = m_depth == 0 ? Fault::NotAList : Fault::NotAString;
        return false;
    }

    const std::function<void(std::string_view)>& m_add;
    int m_depth = 0;
    std::string m_error;
};

} // namespace

Vocabulary Vocabulary::fromJsonFile(const std::string& path)
{
    refuseIrregularFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Could not open the translation model's vocabulary: " + path);
    // Read in one piece: the parser walks a buffer much faster than a stream.
    std::string text;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), size);
    }
    if (!in)
        throw std::runtime_error("Could not read the translation model's vocabulary: " + path);
    Vocabulary vocabulary;
    const std::function<void(std::string_view)> add = [&](std::string_view token) { vocabulary.add(token); };
    TokenListReader reader(add);
    const bool parsed = nlohmann::json::sax_parse(text, &reader);
    if (reader.fault == TokenListReader::Fault::NotAList)
        throw std::runtime_error("The translation model's vocabulary is not a JSON list: " + path);
    if (reader.fault == TokenListReader::Fault::NotAString)
        throw std::runtime_error("The translation model's vocabulary holds an entry that is not a string: " + path);
    if (!parsed)
        throw std::runtime_error("The translation model's vocabulary is not valid JSON: " + path + ": "
                                 + reader.error());
    vocabulary.index();
    return vocabulary;
}

Vocabulary Vocabulary::fromTextFile(const std::string& path)
{
    refuseIrregularFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Could not open the translation model's vocabulary: " + path);
    Vocabulary vocabulary;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        vocabulary.add(line);
    }
    vocabulary.index();
    return vocabulary;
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
