// SPDX-License-Identifier: MIT
#include "JsonParser.h"

#include "TranslationPipeline.h"

#include <stdexcept>

namespace qrv::translate {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

void appendUtf8(std::string& out, unsigned codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

constexpr const char* kBadUnicodeEscape = "Invalid JSON unicode escape.";

} // namespace

void JsonParser::skipWhitespace()
{
    while (m_pos < m_input.size() && isWhitespace(m_input[m_pos]))
        ++m_pos;
}

void JsonParser::consume(char expected)
{
    if (m_pos >= m_input.size())
        fail("Unexpected end of JSON.");
    if (m_input[m_pos] != expected)
        fail("Unexpected JSON character.");
    ++m_pos;
}

unsigned JsonParser::readHexQuad()
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_pos >= m_input.size())
            fail(kBadUnicodeEscape);
        const char c = m_input[m_pos++];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<unsigned>(c - 'A' + 10);
        else
            fail(kBadUnicodeEscape);
    }
    return value;
}

// Called after "\u": reads the four digits and, for a high surrogate, the
// "\u" and digits of the low surrogate that must follow it. A lone surrogate
// is refused rather than written as bytes that are not UTF-8.
void JsonParser::appendUnicodeEscape(std::string& out)
{
    unsigned codePoint = readHexQuad();
    if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
        fail(kBadUnicodeEscape);
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        if (m_pos + 1 >= m_input.size() || m_input[m_pos] != '\\' || m_input[m_pos + 1] != 'u')
            fail(kBadUnicodeEscape);
        m_pos += 2;
        const unsigned low = readHexQuad();
        if (low < 0xDC00 || low > 0xDFFF)
            fail(kBadUnicodeEscape);
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, codePoint);
}

std::string JsonParser::parseString()
{
    consume('"');
    std::string out;
    while (true) {
        if (m_pos >= m_input.size())
            fail("Unterminated JSON string.");
        const char byte = m_input[m_pos++];
        if (byte == '"')
            return out;
        if (byte != '\\') {
            out += byte;
            continue;
        }
        if (m_pos >= m_input.size())
            fail("Invalid JSON escape.");
        const char escape = m_input[m_pos++];
        switch (escape) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
            appendUnicodeEscape(out);
            break;
        default:
            fail("Unsupported JSON escape.");
        }
    }
}

RequestFields JsonParser::parseObject()
{
    RequestFields fields;
    skipWhitespace();
    consume('{');
    skipWhitespace();
    if (m_pos >= m_input.size())
        fail("Unexpected end of JSON.");
    if (m_input[m_pos] == '}') {
        ++m_pos;
    } else {
        while (true) {
            skipWhitespace();
            std::string key = parseString();
            skipWhitespace();
            consume(':');
            skipWhitespace();
            fields[std::move(key)] = parseString();
            skipWhitespace();
            if (m_pos >= m_input.size())
                fail("Unexpected end of JSON.");
            const char next = m_input[m_pos];
            if (next == '}') {
                ++m_pos;
                break;
            }
            if (next != ',')
                fail("Invalid JSON object.");
            ++m_pos;
        }
    }
    skipWhitespace();
    if (m_pos < m_input.size())
        fail("Unexpected trailing JSON data.");
    return fields;
}

} // namespace qrv::translate
