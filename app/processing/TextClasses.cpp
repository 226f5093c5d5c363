// SPDX-License-Identifier: MIT
#include "processing/TextClasses.h"

#include <unicode/uchar.h>

#include <bitset>
#include <memory>

namespace qrv::text {

namespace {

bool whitespaceByCategory(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_Z_MASK) != 0;
}

bool alphanumericByCategory(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool wordCharacterByCategory(char32_t c)
{
    return c == U'_' || (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The text processing asks these questions for every character of a
// dictation; for the Basic Multilingual Plane the answers are looked up in
// tables built once from the Unicode data.
struct BmpTables {
    std::bitset<0x10000> whitespace;
    std::bitset<0x10000> alphanumeric;
    std::bitset<0x10000> wordCharacter;
    BmpTables()
    {
        for (char32_t c = 0; c < 0x10000; ++c) {
            whitespace[c] = whitespaceByCategory(c);
            alphanumeric[c] = alphanumericByCategory(c);
            wordCharacter[c] = wordCharacterByCategory(c);
        }
    }
};

const BmpTables& tables()
{
    static const auto built = std::make_unique<const BmpTables>();
    return *built;
}

} // namespace

bool isWhitespaceOrNewline(char32_t c)
{
    return c < 0x10000 ? tables().whitespace[c] : whitespaceByCategory(c);
}

bool isPunctuation(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

bool isAlphanumeric(char32_t c)
{
    return c < 0x10000 ? tables().alphanumeric[c] : alphanumericByCategory(c);
}

bool isWordCharacter(char32_t c)
{
    return c < 0x10000 ? tables().wordCharacter[c] : wordCharacterByCategory(c);
}

char32_t codePointAt(const QString& text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    return c.unicode();
}

char32_t codePointBefore(const QString& text, qsizetype index)
{
    const QChar c = text.at(index - 1);
    if (c.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(index - 2), c);
    return c.unicode();
}

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespaceOrNewline(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isWhitespaceOrNewline(text.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

} // namespace qrv::text
