// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sentencepiece {
class SentencePieceProcessor;
}

namespace qrv::translate {

// Whitespace here is exactly space, tab, line feed, vertical tab, form feed
// and carriage return; no byte of 0x80 or above is whitespace.
bool isWhitespace(char byte);
bool isBlank(std::string_view text);

// The longest word a text may hold, in bytes: far beyond any word of a
// language, a long web address included. The tokenizer's memory and time
// grow with a word's length many times over (one long word of a megabyte
// takes it past a gigabyte), so a longer word is refused before any model
// is loaded.
constexpr std::size_t kMaxWordBytes = 1024;

// The length in bytes of the longest run of bytes that are not whitespace.
std::size_t longestWordBytes(std::string_view text);

// Cuts the text at line feeds; a final line feed ends the last line rather
// than starting an empty one. Carriage returns stay in the lines.
std::vector<std::string> splitLines(const std::string& text);

// Cuts a line that is not blank into sentences. A full stop, exclamation mark
// or question mark ends a sentence when it is the line's last byte or is
// followed by whitespace; that whitespace is dropped.
std::vector<std::string> splitSentences(const std::string& line);

// The decoding bound of a sentence of `entries` source tokens (end marker
// included): three target tokens per source token plus 12, at least 64 and
// at most 128.
std::size_t decodingBound(std::size_t entries);

// Splits a token list into runs of at most `maxPieces` tokens, cutting before
// a token that starts a word where one lies in the run.
std::vector<std::vector<std::string>> splitPieces(const std::vector<std::string>& pieces, std::size_t maxPieces);

// Loads a tokenizer model; throws "Could not load SentencePiece model: " + path.
void loadSentencePiece(sentencepiece::SentencePieceProcessor& processor, const std::string& path);

// Translates a text that is not blank with the model in `modelPath`
// ("source.spm", "target.spm" and the converted model), line by line and
// sentence by sentence, keeping the line structure. Throws on every failure,
// and for a text with a word longer than kMaxWordBytes before it reads the
// model.
std::string translateText(const std::string& modelPath, const std::string& text);

} // namespace qrv::translate
