// SPDX-License-Identifier: MIT
#include "processing/CodeSpanCandidates.h"

#include "processing/AsciiCharacters.h"
#include "processing/SegmentGraphemes.h"
#include "processing/TextClasses.h"

#include <algorithm>

namespace qrv {

namespace {

using Candidate = CodeSpanCandidate;

// Product and company names that look like identifiers but are not code.
// (The app's update checker is its own and has no product name to add here.)
bool isIgnoredWord(QStringView token)
{
    static const std::array<QLatin1StringView, 18> words{
        QLatin1StringView("openai"),     QLatin1StringView("chatgpt"),  QLatin1StringView("claude"),
        QLatin1StringView("anthropic"),  QLatin1StringView("apple"),    QLatin1StringView("google"),
        QLatin1StringView("microsoft"),  QLatin1StringView("github"),   QLatin1StringView("gitlab"),
        QLatin1StringView("cloudflare"), QLatin1StringView("aws"),      QLatin1StringView("azure"),
        QLatin1StringView("telegram"),   QLatin1StringView("whatsapp"), QLatin1StringView("safari"),
        QLatin1StringView("chrome"),     QLatin1StringView("cursor"),   QLatin1StringView("codex"),
    };
    if (token.size() < 3 || token.size() > 10)
        return false;
    // A letter outside ASCII may lower-case into ASCII (the Kelvin sign into
    // "k"), so only an ASCII token is compared letter by letter.
    if (std::any_of(token.begin(), token.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
        const QString lowered = token.toString().toLower();
        return std::any_of(words.begin(), words.end(), [&](QLatin1StringView w) { return lowered == w; });
    }
    return std::any_of(words.begin(), words.end(), [&](QLatin1StringView w) {
        return w.size() == token.size() && token.compare(w, Qt::CaseInsensitive) == 0;
    });
}

bool isTrimmable(char32_t c)
{
    return text::isWhitespaceOrNewline(c) || text::isPunctuation(c);
}

// Whether `c` can stand in a path next to a slash: a character of a step's
// name, another slash or a home folder's tilde.
bool isPathCharacter(char32_t c)
{
    return (c < 0x80 && isAsciiAlphanumeric(char16_t(c))) || c == U'_' || c == U'@' || c == U'+' || c == U'.'
           || c == U'-' || c == U'/' || c == U'~';
}

// Whether the "/" at `pos` begins an absolute path: nothing of a path stands
// before it. After "a/" or "x~" it is the middle of one ("a//b", "x~/a"), and
// a span opened there would cut the token between its characters.
bool beginsAbsolutePath(const QString& segment, qsizetype pos)
{
    return pos == 0 || !isPathCharacter(text::codePointBefore(segment, pos));
}

// Drops whitespace and punctuation from both edges of a match. A leading "."
// (dotfiles, "./"), the leading "/" of an absolute path and underscores at
// either edge ("__init__()", "name_") belong to the token and stay; so does a
// trailing ")".
Candidate trimmedRange(Candidate range, const QString& segment, const SegmentGraphemes& graphemes)
{
    if (!graphemes.mapsOnto(segment, range.location, range.length))
        return range;
    qsizetype begin = range.location;
    qsizetype end = range.end();
    while (begin < end) {
        const qsizetype next = graphemes.next(begin);
        const char32_t first = text::codePointAt(segment, begin);
        const bool single = next - begin == 1;
        const bool kept = single
                          && (first == U'.' || first == U'_' || (first == U'/' && beginsAbsolutePath(segment, begin)));
        if (kept || !isTrimmable(first))
            break;
        begin = next;
    }
    while (begin < end) {
        const qsizetype previous = graphemes.previous(end);
        const char32_t first = text::codePointAt(segment, previous);
        const bool single = end - previous == 1;
        const bool kept = single && (first == U')' || first == U'_');
        if (kept || !isTrimmable(first))
            break;
        end = previous;
    }
    range.location = begin;
    range.length = end - begin;
    return range;
}

// Whether a candidate overlaps one of the addresses. They come from one
// left-to-right scan, so they do not overlap and are ordered by start and by
// end alike: only the first one ending after the candidate begins can
// overlap it.
bool overlapsAddress(const Candidate& c, const std::vector<IcuRegex::Span>& addresses)
{
    const auto address = std::upper_bound(addresses.begin(), addresses.end(), c.location,
                                          [](qsizetype location, const IcuRegex::Span& a) { return location < a.end; });
    return address != addresses.end() && address->start < c.end();
}

// Whether a token holds "://" or "@", as a piece of an address would.
bool holdsAddressMark(QStringView token)
{
    for (qsizetype i = 0; i < token.size(); ++i) {
        if (token[i] == u'@' || (token[i] == u':' && token.mid(i + 1).startsWith(QLatin1StringView("//"))))
            return true;
    }
    return false;
}

// Whether a token stands right against a backtick of the text around the
// segment: a span opened or closed there would double that backtick.
bool touchesBacktick(const QString& segment, const Candidate& c)
{
    return (c.location > 0 && segment.at(c.location - 1) == QLatin1Char('`'))
           || (c.end() < segment.size() && segment.at(c.end()) == QLatin1Char('`'));
}

bool isBlank(QStringView token)
{
    return std::all_of(token.begin(), token.end(), [](QChar c) { return text::isWhitespaceOrNewline(c.unicode()); });
}

// Web and e-mail addresses: a token found inside one ("example.com/api" in
// "https://example.com/api", "notes.md" in "me@notes.md") is a piece of the
// address, not a path or a file name, and is not wrapped.
std::vector<Candidate> selectCandidates(std::vector<Candidate> candidates, const QString& segment,
                                        const SegmentGraphemes& graphemes, const std::vector<IcuRegex::Span>& addresses)
{
    std::erase_if(candidates, [&](const Candidate& c) {
        if (c.length <= 0 || !graphemes.mapsOnto(segment, c.location, c.length) || overlapsAddress(c, addresses)
            || touchesBacktick(segment, c))
            return true;
        const QStringView token = QStringView(segment).mid(c.location, c.length);
        return holdsAddressMark(token) || isBlank(token) || isIgnoredWord(token);
    });
    // Candidates that compare equal are equal in every field, so the order
    // among them does not matter and the sort need not be stable.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.location != b.location)
            return a.location < b.location;
        if (a.length != b.length)
            return a.length > b.length;
        return a.priority > b.priority;
    });
    // Sorted by start, so an accepted candidate can only overlap the last one
    // accepted: its end is the furthest covered position. The accepted ones
    // are moved to the front of the list in place.
    auto accepted = candidates.begin();
    qsizetype coveredUntil = 0;
    for (const Candidate& c : candidates) {
        if (accepted != candidates.begin() && c.location < coveredUntil)
            continue;
        *accepted++ = c;
        coveredUntil = c.end();
    }
    candidates.erase(accepted, candidates.end());
    return candidates;
}

} // namespace

CodeSpanCandidate CodeSpanCandidates::trimmed(CodeSpanCandidate range, const QString& segment,
                                              const SegmentGraphemes& graphemes)
{
    return trimmedRange(range, segment, graphemes);
}

std::vector<CodeSpanCandidate> CodeSpanCandidates::selected(std::vector<CodeSpanCandidate> candidates,
                                                            const QString& segment, const SegmentGraphemes& graphemes,
                                                            const std::vector<IcuRegex::Span>& addresses)
{
    return selectCandidates(std::move(candidates), segment, graphemes, addresses);
}

} // namespace qrv
