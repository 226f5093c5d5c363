// SPDX-License-Identifier: MIT
#include "processing/AddressScan.h"

#include "processing/AsciiCharacters.h"

#include <unicode/uchar.h>

namespace qrv {

namespace {

// After the first letter of a scheme.
bool isSchemeCharacter(char16_t c)
{
    return isAsciiAlphanumeric(c) || c == u'+' || c == u'.' || c == u'-';
}

bool isLocalPartCharacter(char16_t c)
{
    return isAsciiAlphanumeric(c) || c == u'_' || c == u'.' || c == u'+' || c == u'-';
}

bool isLabelCharacter(char16_t c)
{
    return isAsciiAlphanumeric(c) || c == u'-';
}

// What ends a web address: white space as the pattern engine defines it
// (the Unicode White_Space property) or a backtick. Neither has a code point
// outside the basic plane, so a surrogate never ends one. In ASCII the
// property holds for the space and U+0009 to U+000D only.
bool endsWebAddress(char16_t c)
{
    if (c < 0x80)
        return c == u'`' || c == u' ' || (c >= u'\t' && c <= u'\r');
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// The end of the run of characters of a class that begins at `from`.
template <typename Class>
qsizetype runEnd(QStringView text, qsizetype from, Class inClass)
{
    while (from < text.size() && inClass(text[from].unicode()))
        ++from;
    return from;
}

// The end of the domain that follows an "@" at `at`, or -1 when no domain of
// two labels or more follows it.
qsizetype domainEnd(QStringView text, qsizetype at)
{
    qsizetype pos = runEnd(text, at + 1, isLabelCharacter);
    if (pos == at + 1)
        return -1;
    qsizetype end = -1;
    while (pos + 1 < text.size() && text[pos] == u'.' && isLabelCharacter(text[pos + 1].unicode())) {
        pos = runEnd(text, pos + 1, isLabelCharacter);
        end = pos;
    }
    return end;
}

} // namespace

std::vector<IcuRegex::Span> AddressScan::find(QStringView text)
{
    std::vector<IcuRegex::Span> found;
    const qsizetype size = text.size();
    // The end of the run of scheme characters, and of local-part characters,
    // that the current start lies in: every start inside a run shares it,
    // and with it whether "://" or an "@" and a domain follow.
    qsizetype schemeRunEnd = -1;
    bool schemeRunEndsInSeparator = false;
    qsizetype localRunEnd = -1;
    qsizetype localRunDomainEnd = -1;
    for (qsizetype start = 0; start < size;) {
        const char16_t c = text[start].unicode();
        if (isAsciiLetter(c)) {
            if (schemeRunEnd <= start) {
                schemeRunEnd = runEnd(text, start, isSchemeCharacter);
                schemeRunEndsInSeparator = text.mid(schemeRunEnd).startsWith(u"://");
            }
            if (schemeRunEndsInSeparator) {
                qsizetype end = schemeRunEnd + 3;
                while (end < size && !endsWebAddress(text[end].unicode()))
                    ++end;
                found.push_back({start, end});
                start = end;
                continue;
            }
        }
        if (isLocalPartCharacter(c)) {
            if (localRunEnd <= start) {
                localRunEnd = runEnd(text, start, isLocalPartCharacter);
                localRunDomainEnd = localRunEnd < size && text[localRunEnd] == u'@' ? domainEnd(text, localRunEnd) : -1;
            }
            if (localRunDomainEnd >= 0) {
                found.push_back({start, localRunDomainEnd});
                start = localRunDomainEnd;
                continue;
            }
        }
        ++start;
    }
    return found;
}

} // namespace qrv
