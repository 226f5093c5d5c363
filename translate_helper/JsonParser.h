// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace qrv::translate {

// Request fields: key → value, both byte strings as the client sent them.
using RequestFields = std::unordered_map<std::string, std::string>;

// Reads the helper's request: one JSON object whose member values are all
// strings, with nothing but whitespace around it. Bytes pass through
// unchanged (UTF-8 is not validated); escapes are decoded, \uXXXX included
// (surrogate pairs become one character). Every fault throws a
// std::runtime_error with the message the response carries.
//
// Why this reader and not the nlohmann-json the helper links for model
// files: the request format accepts two things that nlohmann-json's parser
// refuses, with no option to allow them, and the protocol keeps both.
// - Raw control bytes inside a string (a line feed or tab written
//   unescaped): nlohmann-json requires them escaped ("control character
//   U+000A (LF) must be escaped").
// - Bytes that are not UTF-8: they reach the translator unchanged here, while
//   nlohmann-json fails the whole request ("ill-formed UTF-8 byte").
// It also names each fault with the short message the response carries
// ("Unexpected JSON character.", "Invalid JSON object." ...), which the app
// and its tests see as they are.
class JsonParser {
public:
    explicit JsonParser(std::string input) : m_input(std::move(input)) {}

    // The whole request; a later value of a repeated key replaces the earlier.
    RequestFields parseObject();

    void skipWhitespace();
    void consume(char expected);
    std::string parseString();

private:
    void appendUnicodeEscape(std::string& out);
    unsigned readHexQuad();

    std::string m_input;
    std::size_t m_pos = 0;
};

} // namespace qrv::translate
