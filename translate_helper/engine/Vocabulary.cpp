// SPDX-License-Identifier: MIT
#include "Vocabulary.h"

#include "RegularFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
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

void Vocabulary::reserve(std::size_t bytes, std::size_t count)
{
    m_bytes.reserve(bytes);
    m_offsets.reserve(count + 1);
}

void Vocabulary::add(std::string_view token)
{
    if (m_offsets.size() >= kEmpty || token.size() > kEmpty - m_bytes.size())
        throw std::runtime_error("The translation model's vocabulary has too many tokens.");
    m_bytes.append(token);
    m_offsets.push_back(static_cast<std::uint32_t>(m_bytes.size()));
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

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing past U+10FFFF, as JSON requires.
bool isUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t smallest = 0;
        if ((*p & 0xE0) == 0xC0) {
            length = 2;
            code = *p & 0x1Fu;
            smallest = 0x80;
        } else if ((*p & 0xF0) == 0xE0) {
            length = 3;
            code = *p & 0x0Fu;
            smallest = 0x800;
        } else if ((*p & 0xF8) == 0xF0) {
            length = 4;
            code = *p & 0x07u;
            smallest = 0x10000;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The shape converters write, read without the general parser: one list of
// strings without escapes or control characters, in well-formed UTF-8.
// Passes each token to `add`; returns false for anything else, which the
// general parser then reads, or refuses with its reason.
bool readPlainTokenList(std::string_view text, const std::function<void(std::string_view)>& add)
{
    if (!isUtf8(text))
        return false;
    std::size_t pos = 0;
    const auto skipSpace = [&] {
        while (pos < text.size() && isJsonSpace(text[pos]))
            ++pos;
    };
    skipSpace();
    if (pos == text.size() || text[pos] != '[')
        return false;
    ++pos;
    skipSpace();
    if (pos < text.size() && text[pos] == ']') {
        ++pos;
    } else {
        for (;;) {
            if (pos == text.size() || text[pos] != '"')
                return false;
            const std::size_t start = ++pos;
            while (pos < text.size() && text[pos] != '"') {
                if (text[pos] == '\\' || static_cast<unsigned char>(text[pos]) < 0x20)
                    return false;
                ++pos;
            }
            if (pos == text.size())
                return false;
            add(text.substr(start, pos - start));
            ++pos;
            skipSpace();
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                skipSpace();
                continue;
            }
            if (pos < text.size() && text[pos] == ']') {
                ++pos;
                break;
            }
            return false;
        }
    }
    skipSpace();
    return pos == text.size();
}

} // namespace

Vocabulary Vocabulary::fromJsonFile(const std::string& path)
{
    // Read in one piece, into memory that is not cleared first: the parser
    // walks a buffer much faster than a stream.
    const std::optional<FileBytes> bytes = readRegularFile(path);
    if (!bytes)
        throw std::runtime_error("Could not open the translation model's vocabulary: " + path);
    const std::string_view text = bytes->view();
    const std::size_t length = text.size();
    Vocabulary vocabulary;
    // Every token takes at least its quotes and a comma in the file.
    vocabulary.reserve(length, length / 3 + 1);
    const std::function<void(std::string_view)> add = [&](std::string_view token) { vocabulary.add(token); };
    if (readPlainTokenList(text, add)) {
        vocabulary.index();
        return vocabulary;
    }
    vocabulary = Vocabulary();
    TokenListReader reader(add);
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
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
    const std::optional<FileBytes> bytes = readRegularFile(path);
    if (!bytes)
        throw std::runtime_error("Could not open the translation model's vocabulary: " + path);
    // One token a line; a final line feed ends the last line rather than
    // starting an empty one, and a carriage return before a line feed is
    // dropped.
    Vocabulary vocabulary;
    std::string_view rest = bytes->view();
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        std::string_view line = rest.substr(0, feed);
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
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
