// SPDX-License-Identifier: MIT
#include "processing/MarkdownTechnicalFormatter.h"

#include "processing/AddressScan.h"
#include "processing/IcuRegex.h"
#include "processing/TextClasses.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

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

struct Rule {
    std::shared_ptr<const IcuRegex> regex;
    int priority = 0;
};

const QStringList& extensionList()
{
    static const QStringList list{
        QStringLiteral("swift"), QStringLiteral("js"),    QStringLiteral("jsx"),  QStringLiteral("ts"),
        QStringLiteral("tsx"),   QStringLiteral("vue"),   QStringLiteral("py"),   QStringLiteral("go"),
        QStringLiteral("rs"),    QStringLiteral("java"),  QStringLiteral("kt"),   QStringLiteral("html"),
        QStringLiteral("css"),   QStringLiteral("scss"),  QStringLiteral("json"), QStringLiteral("yml"),
        QStringLiteral("yaml"),  QStringLiteral("toml"),  QStringLiteral("xml"),  QStringLiteral("md"),
        QStringLiteral("txt"),   QStringLiteral("plist"), QStringLiteral("sh"),   QStringLiteral("zsh"),
        QStringLiteral("bash"),  QStringLiteral("sql"),   QStringLiteral("mjs"),  QStringLiteral("cjs"),
        QStringLiteral("lock"),  QStringLiteral("env"),
    };
    return list;
}

const QString& fileExtensions()
{
    static const QString joined = extensionList().join(QLatin1Char('|'));
    return joined;
}

bool isFileExtension(QStringView name)
{
    const QStringList& list = extensionList();
    return std::any_of(list.begin(), list.end(), [&](const QString& e) { return e == name; });
}

// Product and company names that look like identifiers but are not code.
// (The app's update checker is its own and has no product name to add here.)
bool isIgnoredWord(const QString& lowered)
{
    static const std::array<QString, 18> words{
        QStringLiteral("openai"),     QStringLiteral("chatgpt"),  QStringLiteral("claude"),
        QStringLiteral("anthropic"),  QStringLiteral("apple"),    QStringLiteral("google"),
        QStringLiteral("microsoft"),  QStringLiteral("github"),   QStringLiteral("gitlab"),
        QStringLiteral("cloudflare"), QStringLiteral("aws"),      QStringLiteral("azure"),
        QStringLiteral("telegram"),   QStringLiteral("whatsapp"), QStringLiteral("safari"),
        QStringLiteral("chrome"),     QStringLiteral("cursor"),   QStringLiteral("codex"),
    };
    return std::find(words.begin(), words.end(), lowered) != words.end();
}

// The token rules, in order. The identifier alternatives are written without
// nested quantified groups ("[a-z]+[A-Z][A-Za-z0-9]*" rather than
// "[a-z]+(?:[A-Z][A-Za-z0-9]*)+"): they match exactly the same text, but the
// nested form backtracks exponentially when a run of capitals ends in a word
// character outside [A-Za-z0-9], such as a Cyrillic letter.
const std::vector<Rule>& rules()
{
    static const std::vector<Rule> compiled = [] {
        const QString path = QStringLiteral(
            R"((?<![\w`])(?:~\/|\.{1,2}\/|\/)?(?:[A-Za-z0-9_@+.-]+\/)+[A-Za-z0-9_@+.-]+(?:\.[A-Za-z0-9]+)?(?![\w`]))");
        const QString fileName =
            QStringLiteral(
                R"((?<![\w`])(?:\.[A-Za-z][A-Za-z0-9_.-]*|Dockerfile|Makefile|README\.md|package-lock\.json|package\.json|tsconfig\.json|docker-compose\.ya?ml|[A-Za-z0-9_@+-][A-Za-z0-9_@+.-]*\.(?:)")
            + fileExtensions() + QStringLiteral(R"())(?![\w`]))");
        const QString command = QStringLiteral(
            R"((?<![\w`])(?:docker\s+compose|docker-compose|npm|pnpm|yarn|git|npx|bun|uv|pip|python|swift|xcodebuild|xcodegen|brew|curl|ssh)\s+[A-Za-z0-9_./:@=+\-]+(?:\s+[A-Za-z0-9_./:@=+\-]+){0,5}(?![\w`]))");
        const QString identifier = QStringLiteral(
            R"((?<![\w`])(?:[a-z]+[A-Z][A-Za-z0-9]*|[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]+|[A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+|[A-Za-z_][A-Za-z0-9_]*\(\))(?![\w`]))");
        std::vector<Rule> list;
        list.push_back({IcuRegex::compile(path, IcuRegex::Case::Sensitive), 100});
        list.push_back({IcuRegex::compile(fileName, IcuRegex::Case::Sensitive), 90});
        list.push_back({IcuRegex::compile(command, IcuRegex::Case::Sensitive), 80});
        list.push_back({IcuRegex::compile(identifier, IcuRegex::Case::Sensitive), 60});
        return list;
    }();
    return compiled;
}

const std::shared_ptr<const IcuRegex>& branchRegex()
{
    static const auto compiled =
        IcuRegex::compile(QStringLiteral(R"((?i)\b(?:ветк[ауе]?|branch|бранч|гілк[ауиі]?)\s+([A-Za-z0-9._/-]{2,}))"),
                          IcuRegex::Case::Sensitive);
    return compiled;
}

constexpr int kBranchPriority = 70;

// Positions of the path and file-name rules in rules().
constexpr size_t kPathRule = 0;
constexpr size_t kFileNameRule = 1;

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

// Drops whitespace and punctuation from both edges of a match. A leading "."
// (dotfiles, "./"), a leading "/" (absolute paths) and underscores at either
// edge ("__init__()", "name_") belong to the token and stay; so does a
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
        const bool kept = single && (first == U'.' || first == U'/' || first == U'_');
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

std::vector<Candidate> selectCandidates(std::vector<Candidate> candidates, const QString& segment,
                                        const Graphemes& graphemes)
{
    // Web and e-mail addresses: a token found inside one ("example.com/api"
    // in "https://example.com/api", "notes.md" in "me@notes.md") is a piece
    // of the address, not a path or a file name, and is not wrapped.
    std::vector<IcuRegex::Span> addresses;
    if (segment.contains(QLatin1String("://")) || segment.contains(QLatin1Char('@')))
        addresses = AddressScan::find(segment);
    std::erase_if(candidates, [&](const Candidate& c) {
        if (c.length <= 0 || !mapsOnto(graphemes, segment, c.location, c.length))
            return true;
        // The addresses come from one left-to-right scan, so they do not
        // overlap and are ordered by start and by end alike: only the first
        // one ending after the candidate begins can overlap it.
        const auto address = std::upper_bound(addresses.begin(), addresses.end(), c.location,
                                              [](qsizetype location, const IcuRegex::Span& a) {
                                                  return location < a.end;
                                              });
        if (address != addresses.end() && address->start < c.end())
            return true;
        const QString token = segment.mid(c.location, c.length);
        return token.contains(QLatin1String("://")) || token.contains(QLatin1Char('@'))
               || text::trimmed(token).isEmpty() || isIgnoredWord(token.toLower());
    });
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.location != b.location)
            return a.location < b.location;
        if (a.length != b.length)
            return a.length > b.length;
        return a.priority > b.priority;
    });
    // Sorted by start, so an accepted candidate can only overlap the last one
    // accepted: its end is the furthest covered position.
    std::vector<Candidate> accepted;
    qsizetype coveredUntil = 0;
    for (const Candidate& c : candidates) {
        if (!accepted.empty() && c.location < coveredUntil)
            continue;
        accepted.push_back(c);
        coveredUntil = c.end();
    }
    return accepted;
}

// The characters a path, a file name or an identifier can be made of. Such
// tokens never reach past a run of them, so each rule only searches the runs
// that can hold its tokens (look-behind and look-ahead still see the text
// around the run).
bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'@'
           || u == u'+' || u == u'.' || u == u'-' || u == u'/' || u == u'~' || u == u'(' || u == u')';
}

struct Run {
    qsizetype start;
    qsizetype end;
};

// Whether the rules' "(?![\w`])" fails before this code point: the
// pattern engine's word characters (letters and other alphabetic characters,
// marks, decimal digits, connector punctuation, the two joiners) and the
// backtick.
bool stopsToken(char32_t c)
{
    if (c < 0x80) {
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_'
               || c == U'`';
    }
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
        return true;
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK
           || type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION;
}

bool mayEndTokenAt(const QString& segment, qsizetype pos)
{
    return pos >= segment.size() || !stopsToken(text::codePointAt(segment, pos));
}

// Whether the rules' look-behind "(?<![\w`])" lets a token begin at `pos`.
bool mayStartTokenAt(const QString& segment, qsizetype pos)
{
    return pos == 0 || !stopsToken(text::codePointAt(segment, pos - 1)) || segment.at(pos - 1).isLowSurrogate();
}

bool isAsciiWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The characters of a file name, and of the steps of a path ("/" aside).
bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiWordCharacter(c) || u == u'@' || u == u'+' || u == u'.' || u == u'-';
}

// The length of the longest fixed name the file-name rule knows
// ("docker-compose.yaml").
constexpr qsizetype kLongestFixedName = 19;

bool mayStartFixedName(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'D' || u == u'M' || u == u'R' || u == u'p' || u == u't' || u == u'd';
}

// The file-name rule over one run, as a left-to-right search finds it, but
// with each start tried only as far as a file name from it can end. A name
// is made of [A-Za-z0-9_@+.-] and, unless it is a dotfile or one of the
// fixed names, ends in ".<extension>" before a character that is not a word
// character; the pattern's greedy name part would otherwise run to the end
// of every long stretch of name characters and back off from there for
// each start, which is quadratic on text like "a.a.a.….a" with no extension.
std::vector<IcuRegex::Match> fileNameMatches(IcuRegex::Scanner& scanner, const QString& segment, Run run)
{
    std::vector<IcuRegex::Match> matches;
    for (qsizetype a = run.start; a < run.end;) {
        if (!isNameCharacter(segment.at(a))) {
            ++a;
            continue;
        }
        qsizetype b = a;
        while (b < run.end && isNameCharacter(segment.at(b)))
            ++b;
        // The last ".<extension>" of the stretch that may end a name.
        qsizetype lastDot = -1;
        qsizetype lastEnd = -1;
        for (qsizetype d = a; d < b; ++d) {
            if (segment.at(d) != QLatin1Char('.'))
                continue;
            qsizetype e = d + 1;
            while (e < b && isAsciiWordCharacter(segment.at(e)))
                ++e;
            if (e > d + 1 && isFileExtension(QStringView(segment).mid(d + 1, e - d - 1)) && mayEndTokenAt(segment, e)) {
                lastDot = d;
                lastEnd = e;
            }
            d = e - 1;
        }
        for (qsizetype s = a; s < b;) {
            qsizetype limit = -1;
            if (!mayStartTokenAt(segment, s)) {
                // The pattern cannot begin here.
            } else if (segment.at(s) == QLatin1Char('.')) {
                if (s + 1 < b
                    && ((segment.at(s + 1) >= QLatin1Char('a') && segment.at(s + 1) <= QLatin1Char('z'))
                        || (segment.at(s + 1) >= QLatin1Char('A') && segment.at(s + 1) <= QLatin1Char('Z'))))
                    limit = b;
            } else {
                if (mayStartFixedName(segment.at(s)))
                    limit = std::min(b, s + kLongestFixedName);
                if (lastDot >= s + 1)
                    limit = std::max(limit, lastEnd);
            }
            std::optional<IcuRegex::Match> match;
            if (limit > s)
                match = scanner.matchAt(s, limit);
            if (match && match->whole.end > s) {
                s = match->whole.end;
                matches.push_back(std::move(*match));
            } else {
                ++s;
            }
        }
        a = b;
    }
    return matches;
}

// The path rule over one run, likewise. A path is made of name characters
// and single slashes, with an optional "~/", "./", "../" or "/" in front,
// holds a slash before its last character and ends, after a name character,
// before a character that is not a word character. Within a stretch of such
// characters the furthest such end is where every path from an earlier
// start would end, so each start is tried only up to it, and not at all
// when no slash lies between the start and that end; that keeps text like
// "a-a-…-a/ы" linear.
std::vector<IcuRegex::Match> pathMatches(IcuRegex::Scanner& scanner, const QString& segment, Run run)
{
    auto isPathCharacter = [&](qsizetype i) {
        return isNameCharacter(segment.at(i)) || segment.at(i) == QLatin1Char('/');
    };
    std::vector<IcuRegex::Match> matches;
    auto tryAt = [&](qsizetype s, qsizetype limit) -> qsizetype {
        if (!mayStartTokenAt(segment, s))
            return s + 1;
        std::optional<IcuRegex::Match> match = scanner.matchAt(s, limit);
        if (!match || match->whole.end <= s)
            return s + 1;
        const qsizetype end = match->whole.end;
        matches.push_back(std::move(*match));
        return end;
    };
    for (qsizetype a = run.start; a < run.end;) {
        if (!isPathCharacter(a)) {
            ++a;
            continue;
        }
        // A piece: path characters with no "//" inside (a path never holds
        // one; the second slash of a pair may begin one).
        qsizetype b = a + 1;
        while (b < run.end && isPathCharacter(b)
               && !(segment.at(b) == QLatin1Char('/') && segment.at(b - 1) == QLatin1Char('/')))
            ++b;
        qsizetype furthestEnd = -1;
        for (qsizetype q = b; q > a; --q) {
            if (segment.at(q - 1) != QLatin1Char('/') && mayEndTokenAt(segment, q)) {
                furthestEnd = q;
                break;
            }
        }
        qsizetype lastSlash = -1;
        for (qsizetype i = furthestEnd - 2; furthestEnd > a && i >= a; --i) {
            if (segment.at(i) == QLatin1Char('/')) {
                lastSlash = i;
                break;
            }
        }
        qsizetype s = a;
        // "~/" in front: the tilde lies just before the piece.
        if (a > run.start && segment.at(a - 1) == QLatin1Char('~') && segment.at(a) == QLatin1Char('/')
            && (matches.empty() || matches.back().whole.end <= a - 1) && lastSlash >= a)
            s = std::max(s, tryAt(a - 1, furthestEnd));
        for (; s < b && s <= lastSlash;)
            s = tryAt(s, furthestEnd);
        a = b;
    }
    return matches;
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
    const auto isWord = [](char32_t c) { return c != U'`' && stopsToken(c); };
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
        if (!nonAscii || !slash || !mayStartTokenAt(segment, a))
            continue;
        // The path ends after its last word character: a full stop or a
        // dash after it belongs to the sentence.
        qsizetype end = i;
        while (end > a && !isWord(text::codePointAt(segment, segment.at(end - 1).isLowSurrogate() ? end - 2 : end - 1)))
            end -= segment.at(end - 1).isLowSurrogate() ? 2 : 1;
        qsizetype start = a;
        const bool tilde = a > 0 && segment.at(a - 1) == QLatin1Char('~') && segment.at(a) == QLatin1Char('/')
                           && mayStartTokenAt(segment, a - 1);
        if (tilde)
            start = a - 1;
        const QStringView path = QStringView(segment).mid(a, end - a);
        if (path.contains(QLatin1String("//")))
            continue;
        QList<QStringView> steps = path.split(QLatin1Char('/'));
        bool marked = tilde || path.startsWith(QLatin1Char('/'));
        if (!steps.isEmpty()
            && (steps.front().isEmpty() || steps.front() == QLatin1String(".")
                || steps.front() == QLatin1String(".."))) {
            marked = marked || !steps.front().isEmpty();
            steps.removeFirst();
        }
        const auto named = [&](QStringView step) {
            return std::any_of(step.begin(), step.end(),
                               [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_'); });
        };
        if (steps.size() < 2 || !std::all_of(steps.begin(), steps.end(), named))
            continue;
        const QStringView last = steps.back();
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
        const auto asciiAlphanumeric = [](QChar ch) {
            return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
                   || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                   || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
        };
        const bool extension = dot > 0 && dot + 1 < last.size()
                               && std::all_of(last.begin() + dot + 1, last.end(), asciiAlphanumeric);
        // A folder of ASCII letters below a non-ASCII one ("Проект/src");
        // an ASCII start is the path rule's own business.
        const bool nonAsciiFirst = std::any_of(steps.front().begin(), steps.front().end(),
                                               [](QChar ch) { return ch.unicode() >= 0x80; });
        const bool asciiStep = nonAsciiFirst && std::any_of(steps.begin(), steps.end(), [](QStringView step) {
                                   return std::all_of(step.begin(), step.end(),
                                                      [](QChar ch) { return isNameCharacter(ch); })
                                          && std::any_of(step.begin(), step.end(), [](QChar ch) {
                                                 return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
                                                        || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
                                             });
                               });
        if (marked || extension || asciiStep)
            found.push_back({start, end - start, priority});
    }
    return found;
}

std::vector<Run> tokenRuns(const QString& segment)
{
    std::vector<Run> runs;
    const qsizetype size = segment.size();
    for (qsizetype i = 0; i < size;) {
        if (!isTokenCharacter(segment.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < size && isTokenCharacter(segment.at(i)))
            ++i;
        runs.push_back({start, i});
    }
    return runs;
}

// What a run must contain for each table rule to find something in it.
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
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_') || c == QLatin1Char('(');
    });
}

using RunFilter = bool (*)(QStringView);

// Where a command can begin: one of the command words.
bool mayStartCommand(QStringView rest)
{
    static const std::array<QLatin1String, 16> words{
        QLatin1String("docker"),   QLatin1String("npm"),    QLatin1String("pnpm"),  QLatin1String("yarn"),
        QLatin1String("git"),      QLatin1String("npx"),    QLatin1String("bun"),   QLatin1String("uv"),
        QLatin1String("pip"),      QLatin1String("python"), QLatin1String("swift"), QLatin1String("xcodebuild"),
        QLatin1String("xcodegen"), QLatin1String("brew"),   QLatin1String("curl"),  QLatin1String("ssh"),
    };
    const char16_t first = rest.front().unicode();
    if (first < u'b' || first > u'y' || !QLatin1String("bcdgnpsuxy").contains(QLatin1Char(char(first))))
        return false;
    return std::any_of(words.begin(), words.end(), [&](QLatin1String w) { return rest.startsWith(w); });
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

// Where a branch phrase can begin: a word for "branch", in any letter case.
bool mayStartBranch(QStringView rest)
{
    static const std::array<QString, 4> stems{
        QStringLiteral("ветк"),
        QStringLiteral("branch"),
        QStringLiteral("бранч"),
        QStringLiteral("гілк"),
    };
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
    return std::any_of(stems.begin(), stems.end(), startsWithStem);
}

// Matches of a rule that can only begin where `mayStart` says, found as a
// left-to-right search would find them.
std::vector<IcuRegex::Match> matchesStartingAt(const IcuRegex& regex, const QString& segment,
                                               bool (*mayStart)(QStringView))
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
    const Graphemes graphemes(segment);
    std::vector<Candidate> candidates;
    auto addCandidates = [&](const std::vector<IcuRegex::Match>& matches, int priority) {
        for (const IcuRegex::Match& m : matches)
            candidates.push_back(trimmedRange({m.whole.start, m.whole.length(), priority}, segment, graphemes));
    };

    const std::vector<Run> runs = tokenRuns(segment);
    const RunFilter runFilters[] = {mayHoldPath, mayHoldFileName, nullptr, mayHoldIdentifier};
    const std::vector<Rule>& table = rules();
    for (size_t r = 0; r < table.size(); ++r) {
        const Rule& rule = table[r];
        if (!rule.regex)
            continue;
        if (!runFilters[r]) {
            addCandidates(matchesStartingAt(*rule.regex, segment, mayStartCommand), rule.priority);
            continue;
        }
        std::unique_ptr<IcuRegex::Scanner> scanner;
        for (const Run& run : runs) {
            if (!runFilters[r](QStringView(segment).mid(run.start, run.end - run.start)))
                continue;
            if (!scanner && !(scanner = rule.regex->scanner(segment)))
                break;
            if (r == kPathRule)
                addCandidates(pathMatches(*scanner, segment, run), rule.priority);
            else if (r == kFileNameRule)
                addCandidates(fileNameMatches(*scanner, segment, run), rule.priority);
            else if (const auto matches = scanner->findAll(run.start, run.end))
                addCandidates(*matches, rule.priority);
        }
    }
    if (segment.contains(QLatin1Char('/'))
        && std::any_of(segment.cbegin(), segment.cend(), [](QChar c) { return c.unicode() >= 0x80; })) {
        for (const Candidate& c : nonAsciiPathCandidates(segment, table[kPathRule].priority))
            candidates.push_back(trimmedRange(c, segment, graphemes));
    }
    if (const auto& branch = branchRegex()) {
        for (const IcuRegex::Match& m : matchesStartingAt(*branch, segment, mayStartBranch)) {
            if (m.groups.empty() || !m.groups.front().isValid())
                continue;
            const IcuRegex::Span name = m.groups.front();
            if (isFunctionWord(QStringView(segment).mid(name.start, name.length())))
                continue;
            candidates.push_back(trimmedRange({name.start, name.length(), kBranchPriority}, segment, graphemes));
        }
    }
    const std::vector<Candidate> selected = selectCandidates(std::move(candidates), segment, graphemes);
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
    const QStringList segments = text.split(QLatin1Char('`'));
    QStringList formatted;
    formatted.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i)
        formatted.append(i % 2 == 0 ? formatSegment(segments.at(i)) : segments.at(i));
    return formatted.join(QLatin1Char('`'));
}

} // namespace qrv
