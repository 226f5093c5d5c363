// SPDX-License-Identifier: MIT
#include "processing/TechnicalTokenScan.h"

#include "processing/AsciiCharacters.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace qrv {

namespace {

using Span = TechnicalTokenScan::Span;

// [A-Za-z0-9_]
bool isAsciiWordCharacter(char16_t c)
{
    return isAsciiAlphanumeric(c) || c == u'_';
}

// [A-Za-z0-9_@+.-]: the characters of a file name and of a step of a path.
bool isNameCharacter(char16_t c)
{
    return isAsciiWordCharacter(c) || c == u'@' || c == u'+' || c == u'.' || c == u'-';
}

bool isPathCharacter(char16_t c)
{
    return isNameCharacter(c) || c == u'/';
}

// [A-Za-z0-9_.-]: what follows the first letter of a dotfile.
bool isDotfileCharacter(char16_t c)
{
    return isAsciiWordCharacter(c) || c == u'.' || c == u'-';
}

char32_t codePointAt(QStringView text, qsizetype index)
{
    const QChar c = text[index];
    if (c.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[index + 1]);
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype index)
{
    const QChar c = text[index - 1];
    if (c.isLowSurrogate() && index >= 2 && text[index - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[index - 2], c);
    return c.unicode();
}

bool stopsToken(char32_t c)
{
    return c == U'`' || TechnicalTokenScan::isWordCharacter(c);
}

// The end of the run of ASCII word characters that begins at `from`, in the
// whole text.
qsizetype asciiWordEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && isAsciiWordCharacter(text[from].unicode()))
        ++from;
    return from;
}

// Whether "(?<![\w`])" lets a token begin at `pos`: the code point before it
// (a whole surrogate pair) is no word character and no backtick.
bool mayBeginAt(QStringView text, qsizetype pos)
{
    return pos == 0 || !stopsToken(codePointBefore(text, pos));
}

// Whether "(?![\w`])" lets a token end at `pos`.
bool mayEndAt(QStringView text, qsizetype pos)
{
    return pos >= text.size() || !stopsToken(codePointAt(text, pos));
}

// --- Paths -----------------------------------------------------------------

// The end of the path body "(?:N+\/)+N+(?:\.[A-Za-z0-9]+)?(?![\w`])", N
// being [A-Za-z0-9_@+.-], that begins at `p` and ends by `limit`, as the
// engine finds it, or -1.
//
// The body is steps of name characters joined by single slashes, two steps
// or more. Its greedy groups take every step they can reach; the last step
// then gives back characters until the look-ahead holds (the optional
// extension only adds ends the last step already tried). When no end in the
// last step holds, the steps give back the last one, and the step before it
// ends before a slash, where the look-ahead always holds; with two steps only
// there is nothing to give back.
qsizetype pathBodyEnd(QStringView text, qsizetype p, qsizetype limit)
{
    qsizetype i = p;
    while (i < limit && isNameCharacter(text[i].unicode()))
        ++i;
    if (i == p)
        return -1;
    int steps = 1;
    qsizetype lastStart = p;
    qsizetype lastEnd = i;
    qsizetype previousEnd = -1;
    while (i + 1 < limit && text[i] == u'/' && isNameCharacter(text[i + 1].unicode())) {
        previousEnd = lastEnd;
        lastStart = i + 1;
        i += 2;
        while (i < limit && isNameCharacter(text[i].unicode()))
            ++i;
        lastEnd = i;
        ++steps;
    }
    if (steps < 2)
        return -1;
    for (qsizetype e = lastEnd; e > lastStart; --e) {
        if (mayEndAt(text, e))
            return e;
    }
    return steps >= 3 ? previousEnd : -1;
}

// The end of the path that begins at `s` and ends by `limit`, or -1. The
// prefixes are tried in the pattern's order ("~/", "../", "./", "/"), then
// none.
qsizetype pathAt(QStringView text, qsizetype s, qsizetype limit)
{
    if (s >= limit || !mayBeginAt(text, s))
        return -1;
    const auto is = [&](qsizetype i, char16_t c) { return i < limit && text[i] == c; };
    qsizetype prefix = 0;
    if (is(s, u'~') && is(s + 1, u'/'))
        prefix = 2;
    else if (is(s, u'.') && is(s + 1, u'.') && is(s + 2, u'/'))
        prefix = 3;
    else if (is(s, u'.') && is(s + 1, u'/'))
        prefix = 2;
    else if (is(s, u'/'))
        prefix = 1;
    if (prefix > 0) {
        const qsizetype end = pathBodyEnd(text, s + prefix, limit);
        if (end >= 0)
            return end;
    }
    return pathBodyEnd(text, s, limit);
}

// --- File names ------------------------------------------------------------

// The names the file-name pattern lists whole, in its order.
constexpr std::array<QLatin1StringView, 8> kFixedNames{
    QLatin1StringView("Dockerfile"),          QLatin1StringView("Makefile"),
    QLatin1StringView("README.md"),           QLatin1StringView("package-lock.json"),
    QLatin1StringView("package.json"),        QLatin1StringView("tsconfig.json"),
    QLatin1StringView("docker-compose.yaml"), QLatin1StringView("docker-compose.yml"),
};

bool mayStartFixedName(char16_t c)
{
    return c == u'D' || c == u'M' || c == u'R' || c == u'p' || c == u't' || c == u'd';
}

// The extensions a file name may end in.
constexpr std::array<QLatin1StringView, 30> kFileExtensions{
    QLatin1StringView("swift"), QLatin1StringView("js"),    QLatin1StringView("jsx"),  QLatin1StringView("ts"),
    QLatin1StringView("tsx"),   QLatin1StringView("vue"),   QLatin1StringView("py"),   QLatin1StringView("go"),
    QLatin1StringView("rs"),    QLatin1StringView("java"),  QLatin1StringView("kt"),   QLatin1StringView("html"),
    QLatin1StringView("css"),   QLatin1StringView("scss"),  QLatin1StringView("json"), QLatin1StringView("yml"),
    QLatin1StringView("yaml"),  QLatin1StringView("toml"),  QLatin1StringView("xml"),  QLatin1StringView("md"),
    QLatin1StringView("txt"),   QLatin1StringView("plist"), QLatin1StringView("sh"),   QLatin1StringView("zsh"),
    QLatin1StringView("bash"),  QLatin1StringView("sql"),   QLatin1StringView("mjs"),  QLatin1StringView("cjs"),
    QLatin1StringView("lock"),  QLatin1StringView("env"),
};

bool isFileExtension(QStringView word)
{
    if (word.size() < 2 || word.size() > 5)
        return false;
    return std::any_of(kFileExtensions.begin(), kFileExtensions.end(), [&](QLatin1StringView e) { return e == word; });
}

// The end of the extension that follows the dot before `from`, when one from
// the list lies there, ends by `limit` and may end a token; otherwise -1.
// An extension that may end a token is followed by no ASCII word character,
// so it is the whole run of them.
qsizetype extensionEnd(QStringView text, qsizetype from, qsizetype limit)
{
    const qsizetype end = asciiWordEnd(text, from);
    if (end > limit || !isFileExtension(text.mid(from, end - from)) || !mayEndAt(text, end))
        return -1;
    return end;
}

// The end of the dotfile whose dot is at `s`, in a stretch of name
// characters that ends at `end`: the longest "."[A-Za-z][A-Za-z0-9_.-]*
// after which a token may end, or -1.
qsizetype dotfileEnd(QStringView text, qsizetype s, qsizetype end)
{
    if (s + 1 >= end || !isAsciiLetter(text[s + 1].unicode()))
        return -1;
    qsizetype q = s + 2;
    while (q < end && isDotfileCharacter(text[q].unicode()))
        ++q;
    for (qsizetype e = q; e >= s + 2; --e) {
        if (mayEndAt(text, e))
            return e;
    }
    return -1;
}

// The end of the first fixed name that begins at `s`, lies before `end` and
// may end a token there, or -1.
qsizetype fixedNameEnd(QStringView text, qsizetype s, qsizetype end)
{
    const QStringView rest = text.mid(s, end - s);
    for (QLatin1StringView name : kFixedNames) {
        if (char16_t(name.front().unicode()) == rest.front().unicode() && rest.startsWith(name)
            && mayEndAt(text, s + name.size()))
            return s + name.size();
    }
    return -1;
}

// --- Identifiers -----------------------------------------------------------

// The end of the identifier that begins at `s` and ends by `limit`, or -1.
//
// The first three alternatives hold ASCII word characters only, and the
// look-ahead fails before any of them, so they can end only where the run of
// them from `s` ends; the fourth only after "()" there. Each alternative fits
// that run or not, so the first that fits gives the match.
qsizetype identifierAt(QStringView text, qsizetype s, qsizetype limit)
{
    if (s >= limit || !mayBeginAt(text, s))
        return -1;
    const char16_t first = text[s].unicode();
    if (!isAsciiLetter(first) && first != u'_')
        return -1;
    qsizetype run = s + 1;
    bool underscore = first == u'_';
    while (run < limit && isAsciiWordCharacter(text[run].unicode())) {
        underscore = underscore || text[run] == u'_';
        ++run;
    }
    const auto at = [&](qsizetype i) { return text[i].unicode(); };
    if (mayEndAt(text, run)) {
        if (isAsciiLower(first) && !underscore) {
            // [a-z]+[A-Z][A-Za-z0-9]*
            qsizetype i = s + 1;
            while (i < run && isAsciiLower(at(i)))
                ++i;
            if (i < run && isAsciiUpper(at(i)))
                return run;
        } else if (isAsciiUpper(first) && !underscore) {
            // [A-Z][a-z0-9]+[A-Z][A-Za-z0-9]+
            qsizetype i = s + 1;
            while (i < run && (isAsciiLower(at(i)) || isAsciiDigit(at(i))))
                ++i;
            if (i > s + 1 && i < run && isAsciiUpper(at(i)) && i + 1 < run)
                return run;
        }
        if (isAsciiLetter(first)) {
            // [A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+
            qsizetype i = s + 1;
            while (i < run && at(i) != u'_')
                ++i;
            if (i + 1 < run)
                return run;
        }
    }
    // [A-Za-z_][A-Za-z0-9_]*\(\)
    if (run + 1 < limit && at(run) == u'(' && at(run + 1) == u')' && mayEndAt(text, run + 2))
        return run + 2;
    return -1;
}

} // namespace

bool TechnicalTokenScan::isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return isAsciiWordCharacter(static_cast<char16_t>(c));
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
        return true;
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK
           || type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION;
}

bool TechnicalTokenScan::isNameCharacter(QChar c)
{
    return qrv::isNameCharacter(c.unicode());
}

// Within a stretch of path characters with no "//" (a path never holds one;
// the second slash of a pair may begin one), the furthest end a path may
// have is where every path from an earlier start ends, so each start is
// tried only up to it, and not at all when no slash lies between the start
// and that end. A start that fails is a slash with no step after the next
// one, or a prefix; the first start that matches reaches that end. So every
// stretch is walked a bounded number of times.
void TechnicalTokenScan::paths(QStringView text, qsizetype start, qsizetype end, std::vector<Span>& found)
{
    const size_t before = found.size();
    auto tryAt = [&](qsizetype s, qsizetype limit) -> qsizetype {
        const qsizetype e = pathAt(text, s, limit);
        if (e <= s)
            return s + 1;
        found.push_back({s, e});
        return e;
    };
    for (qsizetype a = start; a < end;) {
        if (!isPathCharacter(text[a].unicode())) {
            ++a;
            continue;
        }
        qsizetype b = a + 1;
        while (b < end && isPathCharacter(text[b].unicode()) && !(text[b] == u'/' && text[b - 1] == u'/'))
            ++b;
        qsizetype furthestEnd = -1;
        for (qsizetype q = b; q > a; --q) {
            if (text[q - 1] != u'/' && mayEndAt(text, q)) {
                furthestEnd = q;
                break;
            }
        }
        qsizetype lastSlash = -1;
        for (qsizetype i = furthestEnd - 2; furthestEnd > a && i >= a; --i) {
            if (text[i] == u'/') {
                lastSlash = i;
                break;
            }
        }
        qsizetype s = a;
        // "~/" in front: the tilde lies just before the stretch.
        if (a > start && text[a - 1] == u'~' && text[a] == u'/' && (found.size() == before || found.back().end <= a - 1)
            && lastSlash >= a)
            s = std::max(s, tryAt(a - 1, furthestEnd));
        while (s < b && s <= lastSlash)
            s = tryAt(s, furthestEnd);
        a = b;
    }
}

// A file name lies within a stretch of name characters. From a start that
// is not a dot, a name with an extension ends after the last ".<extension>"
// of the stretch that may end a token (the name characters before it take
// in every earlier dot), so that end is found once for the whole stretch. A
// dot can only begin a dotfile, and the fixed names are short; both come
// before a name with an extension in the pattern.
void TechnicalTokenScan::fileNames(QStringView text, qsizetype start, qsizetype end, std::vector<Span>& found)
{
    for (qsizetype a = start; a < end;) {
        if (!isNameCharacter(text[a].unicode())) {
            ++a;
            continue;
        }
        qsizetype b = a;
        while (b < end && isNameCharacter(text[b].unicode()))
            ++b;
        qsizetype lastDot = -1;
        qsizetype lastEnd = -1;
        for (qsizetype d = a; d < b; ++d) {
            if (text[d] != u'.')
                continue;
            const qsizetype e = extensionEnd(text, d + 1, b);
            if (e >= 0) {
                lastDot = d;
                lastEnd = e;
            }
            d = std::max(d, asciiWordEnd(text, d + 1) - 1);
        }
        for (qsizetype s = a; s < b;) {
            const char16_t c = text[s].unicode();
            qsizetype e = -1;
            if (c == u'.') {
                if (mayBeginAt(text, s))
                    e = dotfileEnd(text, s, b);
            } else if ((mayStartFixedName(c) || lastDot > s) && mayBeginAt(text, s)) {
                if (mayStartFixedName(c))
                    e = fixedNameEnd(text, s, b);
                if (e < 0 && lastDot > s)
                    e = lastEnd;
            }
            if (e > s) {
                found.push_back({s, e});
                s = e;
            } else {
                ++s;
            }
        }
        a = b;
    }
}

// A start must follow a character that is no word character; from one, the
// run of word characters is walked once, so the scan is linear.
void TechnicalTokenScan::identifiers(QStringView text, qsizetype start, qsizetype end, std::vector<Span>& found)
{
    for (qsizetype s = start; s < end;) {
        const qsizetype e = identifierAt(text, s, end);
        if (e > s) {
            found.push_back({s, e});
            s = e;
        } else {
            ++s;
        }
    }
}

} // namespace qrv
