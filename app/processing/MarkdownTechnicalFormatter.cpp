// SPDX-License-Identifier: MIT
#include "processing/MarkdownTechnicalFormatter.h"

#include "processing/AddressScan.h"
#include "processing/AsciiCharacters.h"
#include "processing/IcuRegex.h"
#include "processing/TechnicalTokenScan.h"
#include "processing/TextClasses.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <vector>

namespace qrv {

namespace {

struct Candidate {
    qsizetype location = 0;
    qsizetype length = 0;
    int priority = 0;
    qsizetype end() const { return location + length; }
};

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

// Shell commands with up to six arguments. Paths, file names and identifiers
// are found by TechnicalTokenScan; a command begins only at a command word, so
// its pattern is tried only there.
const std::shared_ptr<const IcuRegex>& commandRegex()
{
    static const auto compiled = IcuRegex::compile(
        QStringLiteral(
            R"((?<![\w`])(?:docker\s+compose|docker-compose|npm|pnpm|yarn|git|npx|bun|uv|pip|python|swift|xcodebuild|xcodegen|brew|curl|ssh)\s+[A-Za-z0-9_./:@=+\-]+(?:\s+[A-Za-z0-9_./:@=+\-]+){0,5}(?![\w`]))"),
        IcuRegex::Case::Sensitive);
    return compiled;
}

constexpr int kPathPriority = 100;
constexpr int kFileNamePriority = 90;
constexpr int kCommandPriority = 80;
constexpr int kBranchPriority = 70;
constexpr int kIdentifierPriority = 60;

const std::shared_ptr<const IcuRegex>& branchRegex()
{
    static const auto compiled =
        IcuRegex::compile(QStringLiteral(R"((?i)\b(?:ветк[ауе]?|branch|бранч|гілк[ауиі]?)\s+([A-Za-z0-9._/-]{2,}))"),
                          IcuRegex::Case::Sensitive);
    return compiled;
}

// Grapheme-cluster boundaries of one segment, so that ranges are trimmed and
// checked by whole user-perceived characters. Text made only of characters
// that stand alone (Latin, Cyrillic, punctuation, no combining marks, no
// CR LF) has a boundary at every position and needs no analysis.
class Graphemes {
public:
    explicit Graphemes(const QString& segment)
    {
        if (std::all_of(segment.cbegin(), segment.cend(), [](QChar c) { return standsAlone(c.unicode()); }))
            return;
        m_boundaries.assign(static_cast<size_t>(segment.size()) + 1, false);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, segment);
        finder.toStart();
        for (qsizetype pos = finder.position(); pos >= 0; pos = finder.toNextBoundary())
            m_boundaries[static_cast<size_t>(pos)] = true;
    }
    bool isBoundary(qsizetype pos) const { return m_boundaries.empty() || m_boundaries[static_cast<size_t>(pos)]; }
    qsizetype next(qsizetype pos) const
    {
        do
            ++pos;
        while (!isBoundary(pos));
        return pos;
    }
    qsizetype previous(qsizetype pos) const
    {
        do
            --pos;
        while (!isBoundary(pos));
        return pos;
    }

private:
    static bool standsAlone(char16_t c)
    {
        if (c < 0x300)
            return c != u'\r';
        return (c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x4FF) || (c >= 0x2010 && c <= 0x2027);
    }

    std::vector<bool> m_boundaries;
};

bool mapsOnto(const Graphemes& graphemes, const QString& segment, qsizetype location, qsizetype length)
{
    return location >= 0 && length >= 0 && location + length <= segment.size() && graphemes.isBoundary(location)
           && graphemes.isBoundary(location + length);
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
Candidate trimmedRange(Candidate range, const QString& segment, const Graphemes& graphemes)
{
    if (!mapsOnto(graphemes, segment, range.location, range.length))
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
                                        const Graphemes& graphemes, const std::vector<IcuRegex::Span>& addresses)
{
    std::erase_if(candidates, [&](const Candidate& c) {
        if (c.length <= 0 || !mapsOnto(graphemes, segment, c.location, c.length) || overlapsAddress(c, addresses)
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

// The characters a path, a file name or an identifier can be made of. Such
// tokens never reach past a run of them, so each rule only searches the runs
// that can hold its tokens (look-behind and look-ahead still see the text
// around the run).
bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiAlphanumeric(u) || u == u'_' || u == u'@' || u == u'+' || u == u'.' || u == u'-' || u == u'/'
           || u == u'~' || u == u'(' || u == u')';
}

struct Run {
    qsizetype start;
    qsizetype end;
};

// Whether a path with non-ASCII steps may begin at `pos`: after no word
// character and no backtick, judged by the code unit before it, so a low
// surrogate never stops one.
bool mayStartNonAsciiPathAt(const QString& segment, qsizetype pos)
{
    if (pos == 0 || segment.at(pos - 1).isLowSurrogate())
        return true;
    const char32_t c = text::codePointAt(segment, pos - 1);
    return c != U'`' && !TechnicalTokenScan::isWordCharacter(c);
}

// Paths whose steps hold letters outside ASCII ("Проект-Ромашка/config.json",
// "~/Документи/звіт.txt"): the path rule's pattern knows only ASCII names, so
// such a path would be cut at its first non-ASCII letter. One left-to-right
// pass over stretches of word characters, name punctuation and slashes. A
// stretch counts as a path when it has two or more named steps, no "//", and
// something that marks it as a path rather than words joined by a slash
// ("и/или", "км/ч"): a "~/", "./", "../" or "/" in front, a last step with a
// file extension, or a step in ASCII letters below a non-ASCII first one.
std::vector<Candidate> nonAsciiPathCandidates(const QString& segment, int priority)
{
    std::vector<Candidate> found;
    const qsizetype size = segment.size();
    const auto isWord = [](char32_t c) { return TechnicalTokenScan::isWordCharacter(c); };
    const auto isStretchCharacter = [&](char32_t c) {
        return isWord(c) || c == U'/' || c == U'.' || c == U'-' || c == U'@' || c == U'+';
    };
    const auto width = [](char32_t c) -> qsizetype { return c > 0xFFFF ? 2 : 1; };
    for (qsizetype i = 0; i < size;) {
        const char32_t c = text::codePointAt(segment, i);
        if (!isStretchCharacter(c)) {
            i += width(c);
            continue;
        }
        const qsizetype a = i;
        bool nonAscii = false;
        bool slash = false;
        while (i < size) {
            const char32_t d = text::codePointAt(segment, i);
            if (!isStretchCharacter(d))
                break;
            nonAscii = nonAscii || d >= 0x80;
            slash = slash || d == U'/';
            i += width(d);
        }
        if (!nonAscii || !slash || !mayStartNonAsciiPathAt(segment, a))
            continue;
        // The path ends after its last word character: a full stop or a
        // dash after it belongs to the sentence.
        qsizetype end = i;
        while (end > a && !isWord(text::codePointAt(segment, segment.at(end - 1).isLowSurrogate() ? end - 2 : end - 1)))
            end -= segment.at(end - 1).isLowSurrogate() ? 2 : 1;
        qsizetype start = a;
        const bool tilde = a > 0 && segment.at(a - 1) == QLatin1Char('~') && segment.at(a) == QLatin1Char('/')
                           && mayStartNonAsciiPathAt(segment, a - 1);
        if (tilde)
            start = a - 1;
        const QStringView path = QStringView(segment).mid(a, end - a);
        if (path.contains(QLatin1String("//")))
            continue;
        // The steps between the slashes, walked in place: a path may have
        // tens of thousands of them.
        bool marked = tilde || path.startsWith(QLatin1Char('/'));
        qsizetype from = 0;
        const qsizetype firstSlash = path.indexOf(QLatin1Char('/'));
        const QStringView firstStep = path.left(firstSlash < 0 ? path.size() : firstSlash);
        if (firstStep.isEmpty() || firstStep == QLatin1String(".") || firstStep == QLatin1String("..")) {
            marked = marked || !firstStep.isEmpty();
            from = firstStep.size() + 1;
        }
        const auto named = [&](QStringView step) {
            return std::any_of(step.begin(), step.end(),
                               [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_'); });
        };
        const auto isAsciiStep = [](QStringView step) {
            return std::all_of(step.begin(), step.end(),
                               [](QChar ch) { return TechnicalTokenScan::isNameCharacter(ch); })
                   && std::any_of(step.begin(), step.end(), [](QChar ch) { return isAsciiLetter(ch.unicode()); });
        };
        qsizetype steps = 0;
        bool allNamed = true;
        bool anyAsciiStep = false;
        QStringView front;
        QStringView last;
        for (qsizetype k = from; k <= path.size();) {
            qsizetype slash = path.indexOf(QLatin1Char('/'), k);
            if (slash < 0)
                slash = path.size();
            const QStringView step = path.mid(k, slash - k);
            if (steps++ == 0)
                front = step;
            last = step;
            allNamed = allNamed && named(step);
            anyAsciiStep = anyAsciiStep || isAsciiStep(step);
            k = slash + 1;
        }
        if (steps < 2 || !allNamed)
            continue;
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
        const auto asciiAlphanumeric = [](QChar ch) { return isAsciiAlphanumeric(ch.unicode()); };
        const bool extension = dot > 0 && dot + 1 < last.size()
                               && std::all_of(last.begin() + dot + 1, last.end(), asciiAlphanumeric);
        // A folder of ASCII letters below a non-ASCII one ("Проект/src");
        // an ASCII start is the path rule's own business.
        const bool nonAsciiFirst = std::any_of(front.begin(), front.end(),
                                               [](QChar ch) { return ch.unicode() >= 0x80; });
        const bool asciiStep = nonAsciiFirst && anyAsciiStep;
        if (marked || extension || asciiStep)
            found.push_back({start, end - start, priority});
    }
    return found;
}

// The run of token characters that begins at or after `from`; an empty run
// at the end of the segment when there is none.
Run nextRun(const QString& segment, qsizetype from)
{
    const qsizetype size = segment.size();
    while (from < size && !isTokenCharacter(segment.at(from)))
        ++from;
    qsizetype end = from;
    while (end < size && isTokenCharacter(segment.at(end)))
        ++end;
    return {from, end};
}

// What a run must contain for each scan to find something in it.
bool mayHoldPath(QStringView run)
{
    return run.contains(QLatin1Char('/'));
}

bool mayHoldFileName(QStringView run)
{
    return run.contains(QLatin1Char('.')) || run.contains(QLatin1String("Dockerfile"))
           || run.contains(QLatin1String("Makefile"));
}

bool mayHoldIdentifier(QStringView run)
{
    return std::any_of(run.begin(), run.end(), [](QChar c) {
        return isAsciiUpper(c.unicode()) || c == QLatin1Char('_') || c == QLatin1Char('(');
    });
}

// Where a command can begin: one of the command words.
bool mayStartCommand(QStringView rest)
{
    static const std::array<QLatin1StringView, 16> words{
        QLatin1StringView("docker"),   QLatin1StringView("npm"),   QLatin1StringView("pnpm"),
        QLatin1StringView("yarn"),     QLatin1StringView("git"),   QLatin1StringView("npx"),
        QLatin1StringView("bun"),      QLatin1StringView("uv"),    QLatin1StringView("pip"),
        QLatin1StringView("python"),   QLatin1StringView("swift"), QLatin1StringView("xcodebuild"),
        QLatin1StringView("xcodegen"), QLatin1StringView("brew"),  QLatin1StringView("curl"),
        QLatin1StringView("ssh"),
    };
    const char16_t first = rest.front().unicode();
    if (first < u'b' || first > u'y')
        return false;
    return std::any_of(words.begin(), words.end(), [&](QLatin1StringView w) {
        return char16_t(w.front().unicode()) == first && rest.startsWith(w);
    });
}

// Words that follow "branch" in a sentence but never name one ("push the
// branch to GitHub", "merge the branch into main").
bool isFunctionWord(QStringView word)
{
    static const std::array<QStringView, 17> words{
        u"to", u"into", u"from", u"on", u"in", u"at", u"for", u"with", u"and",
        u"на", u"в",    u"у",    u"до", u"из", u"з",  u"і",   u"и",
    };
    return std::any_of(words.begin(), words.end(),
                       [&](QStringView w) { return word.compare(w, Qt::CaseInsensitive) == 0; });
}

// Whether the text after a word for "branch" can hold the rest of a branch
// phrase: an ending ("ветка", "гілку"), white space, then two name
// characters. ASCII and Cyrillic characters are judged here: Cyrillic ones
// are neither white space nor name characters, in any letter case. Any other
// character is left to the pattern.
bool mayFollowBranchWord(QStringView after)
{
    enum class Kind { Space, Name, Cyrillic, OtherAscii, Unknown };
    const auto kind = [](QChar ch) {
        const char16_t c = ch.unicode();
        if (c == u' ' || (c >= u'\t' && c <= u'\r'))
            return Kind::Space;
        if (isAsciiAlphanumeric(c) || c == u'.' || c == u'_' || c == u'/' || c == u'-')
            return Kind::Name;
        if (c < 0x80)
            return Kind::OtherAscii;
        return c >= 0x400 && c <= 0x4FF ? Kind::Cyrillic : Kind::Unknown;
    };
    const qsizetype size = after.size();
    qsizetype i = 0;
    if (i < size && kind(after[i]) == Kind::Cyrillic)
        ++i;
    if (i >= size)
        return false;
    if (kind(after[i]) != Kind::Space)
        return kind(after[i]) == Kind::Unknown;
    while (i < size && kind(after[i]) == Kind::Space)
        ++i;
    for (int names = 0; names < 2; ++names, ++i) {
        if (i >= size)
            return false;
        if (kind(after[i]) != Kind::Name)
            return kind(after[i]) == Kind::Unknown;
    }
    return true;
}

// Where a branch phrase can begin: a word for "branch", in any letter case,
// and what can complete the phrase after it.
bool mayStartBranch(QStringView rest)
{
    static const std::array<QString, 4> stems{
        QStringLiteral("ветк"),
        QStringLiteral("branch"),
        QStringLiteral("бранч"),
        QStringLiteral("гілк"),
    };
    // Of ASCII only "b" and "B" begin a stem, and of the Cyrillic letters
    // only the two cases of "в", "б" and "г" fold to a stem's first letter;
    // looking up the case folding of every other character would cost more
    // than the rest.
    const char16_t raw = rest.front().unicode();
    if (raw < 0x80 && raw != u'b' && raw != u'B')
        return false;
    if (raw >= 0x400 && raw <= 0x4FF && raw != u'в' && raw != u'В' && raw != u'б' && raw != u'Б' && raw != u'г'
        && raw != u'Г')
        return false;
    const char16_t first = rest.front().toCaseFolded().unicode();
    if (first != u'в' && first != u'b' && first != u'б' && first != u'г')
        return false;
    auto startsWithStem = [&](const QString& stem) {
        if (rest.size() < stem.size())
            return false;
        for (qsizetype i = 0; i < stem.size(); ++i) {
            if (rest.at(i).toCaseFolded() != stem.at(i))
                return false;
        }
        return true;
    };
    const auto stem = std::find_if(stems.begin(), stems.end(), startsWithStem);
    return stem != stems.end() && mayFollowBranchWord(rest.mid(stem->size()));
}

// Matches of a rule that can only begin where `mayStart` says, found as a
// left-to-right search would find them. `mayStart` is asked at every
// position, so it is a template parameter the compiler can inline.
template <typename MayStart>
std::vector<IcuRegex::Match> matchesStartingAt(const IcuRegex& regex, const QString& segment, MayStart mayStart)
{
    std::vector<IcuRegex::Match> matches;
    std::unique_ptr<IcuRegex::Scanner> scanner;
    const QStringView view(segment);
    for (qsizetype pos = 0; pos < segment.size(); ++pos) {
        if (!mayStart(view.mid(pos)))
            continue;
        if (!scanner && !(scanner = regex.scanner(segment)))
            return matches;
        if (auto match = scanner->matchAt(pos)) {
            pos = std::max(pos, match->whole.end - 1);
            matches.push_back(std::move(*match));
        }
    }
    return matches;
}

QString formatSegment(const QString& segment)
{
    if (segment.isEmpty())
        return segment;
    const QStringView view(segment);
    const Graphemes graphemes(segment);
    std::vector<IcuRegex::Span> addresses;
    if (segment.contains(QLatin1StringView("://")) || segment.contains(QLatin1Char('@')))
        addresses = AddressScan::find(segment);
    // Every token is two characters long or more, and one rule's tokens do
    // not overlap, so a rule finds at most one token per two characters.
    // Room for that many is reserved at once rather than grown step by step,
    // each step copying the list into fresh memory; the part left unused is
    // never touched.
    std::vector<Candidate> candidates;
    candidates.reserve(static_cast<size_t>(segment.size() / 2));
    std::vector<IcuRegex::Span> found;
    using Scan = void (*)(QStringView, qsizetype, qsizetype, std::vector<IcuRegex::Span>&);
    auto scan = [&](Scan scanRun, const Run& run, int priority) {
        found.clear();
        found.reserve(static_cast<size_t>((run.end - run.start) / 2));
        scanRun(view, run.start, run.end, found);
        for (const IcuRegex::Span& s : found)
            candidates.push_back(trimmedRange({s.start, s.length(), priority}, segment, graphemes));
    };

    // A run that lies inside an address holds only pieces of it, which are
    // never wrapped, so it is not scanned. The runs and the addresses are
    // both ordered, so one pass over the addresses serves every run.
    auto address = addresses.cbegin();
    for (Run run = nextRun(segment, 0); run.start < run.end; run = nextRun(segment, run.end)) {
        while (address != addresses.cend() && address->end < run.end)
            ++address;
        if (address != addresses.cend() && address->start <= run.start)
            continue;
        const QStringView part = view.mid(run.start, run.end - run.start);
        if (mayHoldPath(part))
            scan(&TechnicalTokenScan::paths, run, kPathPriority);
        if (mayHoldFileName(part))
            scan(&TechnicalTokenScan::fileNames, run, kFileNamePriority);
        if (mayHoldIdentifier(part))
            scan(&TechnicalTokenScan::identifiers, run, kIdentifierPriority);
    }
    if (const auto& command = commandRegex()) {
        for (const IcuRegex::Match& m :
             matchesStartingAt(*command, segment, [](QStringView rest) { return mayStartCommand(rest); }))
            candidates.push_back(trimmedRange({m.whole.start, m.whole.length(), kCommandPriority}, segment, graphemes));
    }
    if (segment.contains(QLatin1Char('/'))
        && std::any_of(segment.cbegin(), segment.cend(), [](QChar c) { return c.unicode() >= 0x80; })) {
        for (const Candidate& c : nonAsciiPathCandidates(segment, kPathPriority))
            candidates.push_back(trimmedRange(c, segment, graphemes));
    }
    if (const auto& branch = branchRegex()) {
        for (const IcuRegex::Match& m :
             matchesStartingAt(*branch, segment, [](QStringView rest) { return mayStartBranch(rest); })) {
            if (m.groups.empty() || !m.groups.front().isValid())
                continue;
            const IcuRegex::Span name = m.groups.front();
            if (isFunctionWord(QStringView(segment).mid(name.start, name.length())))
                continue;
            candidates.push_back(trimmedRange({name.start, name.length(), kBranchPriority}, segment, graphemes));
        }
    }
    const std::vector<Candidate> selected = selectCandidates(std::move(candidates), segment, graphemes, addresses);
    if (selected.empty())
        return segment;
    QString result;
    result.reserve(segment.size() + 2 * static_cast<qsizetype>(selected.size()));
    qsizetype copied = 0;
    for (const Candidate& c : selected) {
        result += QStringView(segment).mid(copied, c.location - copied);
        result += QLatin1Char('`');
        result += QStringView(segment).mid(c.location, c.length);
        result += QLatin1Char('`');
        copied = c.end();
    }
    result += QStringView(segment).mid(copied);
    return result;
}

} // namespace

QString MarkdownTechnicalFormatter::format(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Most texts hold no backtick: one segment, formatted without copying it.
    if (!text.contains(QLatin1Char('`')))
        return formatSegment(text);
    // Every other segment lies between backticks and stays as it is. The
    // others are read in place, not copied out of the text, together with
    // the backticks that border them: the rules see those as the patterns
    // do, so a token glued to a code span ("fooBar`x`") is no token, and no
    // span is opened or closed against a backtick, which would double it.
    QString result;
    result.reserve(text.size());
    bool between = false;
    for (qsizetype from = 0; from <= text.size(); between = !between) {
        qsizetype to = text.indexOf(QLatin1Char('`'), from);
        if (to < 0)
            to = text.size();
        const QStringView part = QStringView(text).mid(from, to - from);
        if (between || part.isEmpty()) {
            result += part;
        } else {
            const qsizetype before = from > 0 ? 1 : 0;
            const qsizetype after = to < text.size() ? 1 : 0;
            const QString formatted = formatSegment(
                QString::fromRawData(part.data() - before, part.size() + before + after));
            result += QStringView(formatted).mid(before, formatted.size() - before - after);
        }
        if (to < text.size())
            result += QLatin1Char('`');
        from = to + 1;
    }
    return result;
}

} // namespace qrv
