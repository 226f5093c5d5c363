// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv::text {

// The character classes the transcript processing is defined over.

// Spaces, tabs, line breaks and the other Unicode separators (general
// category Z, U+0009 to U+000D, U+0085).
bool isWhitespaceOrNewline(char32_t c);

// Unicode general category P (slash, hyphen, underscore, "@" and "#" included).
bool isPunctuation(char32_t c);

// Letters, combining marks and numbers (general categories L, M and N).
bool isAlphanumeric(char32_t c);

// What a whole-word match must not touch: a letter, a number or "_" of any
// script. The Ukrainian apostrophe U+02BC is a letter.
bool isWordCharacter(char32_t c);

// The code point that starts at `index`, and the one that ends just before it.
char32_t codePointAt(const QString& text, qsizetype index);
char32_t codePointBefore(const QString& text, qsizetype index);

// Text without whitespace and line breaks at either end.
QString trimmed(const QString& text);

} // namespace qrv::text
