// SPDX-License-Identifier: MIT
#include "HelperProtocol.h"

#include "TranslationPipeline.h"

#include <exception>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace qrv::translate {

TranslateFunction translateTextFunction()
{
    return [](const std::string& modelPath, const std::string& text) { return translateText(modelPath, text); };
}

std::string requiredValue(const RequestFields& fields, const std::string& key)
{
    const auto it = fields.find(key);
    if (it == fields.end())
        throw std::runtime_error("Missing request field: " + key);
    return it->second;
}

std::string jsonEscape(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() + 16);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case 0x22:
            out += "\\\"";
            break;
        case 0x5C:
            out += "\\\\";
            break;
        case 0x08:
            out += "\\b";
            break;
        case 0x09:
            out += "\\t";
            break;
        case 0x0A:
            out += "\\n";
            break;
        case 0x0C:
            out += "\\f";
            break;
        case 0x0D:
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kDigits[byte >> 4];
                out += kDigits[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string validUtf8(std::string_view bytes)
{
    static const std::string kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in
        // (which excludes overlong forms, surrogates and values past U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t valid = 1;
        while (valid < length && i + valid < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + valid]);
            const bool inRange = valid == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!inRange)
                break;
            ++valid;
        }
        if (valid == length)
            out.append(bytes.substr(i, length));
        else
            out += kReplacement;
        i += valid;
    }
    return out;
}

void writeResponse(std::ostream& out, const std::string& translatedText, const std::string& error)
{
    out << "{\"translatedText\":";
    if (translatedText.empty() && !error.empty())
        out << "null";
    else
        out << '"' << jsonEscape(translatedText) << '"';
    out << ",\"error\":";
    if (error.empty())
        out << "null";
    else
        out << '"' << jsonEscape(error) << '"';
    out << '}';
    out.flush();
}

int runHelper(std::istream& in, std::ostream& out, const TranslateFunction& translate)
{
    std::string error;
    try {
        std::string request;
        char buffer[65536];
        while (in.read(buffer, sizeof buffer), in.gcount() > 0) {
            request.append(buffer, static_cast<std::size_t>(in.gcount()));
            if (request.size() > kMaxRequestBytes)
                throw std::runtime_error("The request is larger than the " + std::to_string(kMaxRequestBytes)
                                         + " bytes (1 MiB) this helper accepts; translate a shorter text.");
        }
        JsonParser parser(std::move(request));
        const RequestFields fields = parser.parseObject();
        const std::string modelPath = requiredValue(fields, "modelPath");
        const std::string text = requiredValue(fields, "text");
        if (isBlank(text)) {
            writeResponse(out, {}, {});
            return 0;
        }
        const std::string translated = translate(modelPath, text);
        writeResponse(out, translated, {});
        return 0;
    } catch (const std::exception& e) {
        error = e.what();
    }
    // A failure must never read as an empty translation.
    if (error.empty())
        error = "The translation failed without a message.";
    writeResponse(out, {}, validUtf8(error));
    return 0;
}

} // namespace qrv::translate
