// SPDX-License-Identifier: MIT
#pragma once

// Character classes of the ASCII range, for scanners that match patterns
// written with [A-Za-z0-9] and must not take other scripts' letters.
namespace qrv {

constexpr bool isAsciiLower(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

constexpr bool isAsciiUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

constexpr bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

constexpr bool isAsciiLetter(char16_t c)
{
    return isAsciiLower(c) || isAsciiUpper(c);
}

constexpr bool isAsciiAlphanumeric(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

} // namespace qrv
