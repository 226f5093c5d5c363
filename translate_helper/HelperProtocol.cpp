// SPDX-License-Identifier: MIT
#include "HelperProtocol.h"

#include "TranslationPipeline.h"

#include <exception>
#include <iterator>
#include <ostream>
#include <istream>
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
        std::string request{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    writeResponse(out, {}, error);
    return 0;
}

} // namespace qrv::translate
