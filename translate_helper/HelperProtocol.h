// SPDX-License-Identifier: MIT
#pragma once

#include "JsonParser.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace qrv::translate {

// Translates a text that is not blank with the model folder at modelPath;
// throws on failure.
using TranslateFunction = std::function<std::string(const std::string& modelPath, const std::string& text)>;

// The pipeline's translateText, as the default of runHelper.
TranslateFunction translateTextFunction();

// The largest request read, in bytes: 1 MiB, about 500,000 Cyrillic letters,
// many hours of dictation. A larger request is answered with an error
// without being read further, so a runaway caller cannot make the helper hold
// or translate an unbounded text.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;

// Serves one request: reads `in` to its end, translates, and writes exactly
// one response to `out` — {"translatedText":…,"error":…} with no line feed —
// also for every failure. Returns the exit status, always 0.
int runHelper(std::istream& in, std::ostream& out, const TranslateFunction& translate = translateTextFunction());

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD
// (one replacement per maximal ill-formed part, as the Unicode standard
// recommends). Error messages pass through here because they quote request
// values such as the model path, and the response must be UTF-8 throughout.
std::string validUtf8(std::string_view bytes);

// The value stored under `key`; throws "Missing request field: " + key.
std::string requiredValue(const RequestFields& fields, const std::string& key);

// The body of a JSON string: quotation mark, backslash and the control bytes
// escaped, every other byte unchanged.
std::string jsonEscape(const std::string& bytes);

// Writes the response and flushes. An empty string is an absent side: the
// translation is null only when there is an error, the error null when empty.
void writeResponse(std::ostream& out, const std::string& translatedText, const std::string& error);

} // namespace qrv::translate
