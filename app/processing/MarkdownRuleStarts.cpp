// SPDX-License-Identifier: MIT
#include "processing/MarkdownRuleStarts.h"

#include "processing/AsciiCharacters.h"

#include <algorithm>
#include <array>

namespace qrv {

namespace {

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

} // namespace

// The run of token characters that begins at or after `from`; an empty run
// at the end of the segment when there is none.
MarkdownRuleStarts::Run MarkdownRuleStarts::nextRun(const QString& segment, qsizetype from)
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
bool MarkdownRuleStarts::mayHoldPath(QStringView run)
{
    return run.contains(QLatin1Char('/'));
}

bool MarkdownRuleStarts::mayHoldFileName(QStringView run)
{
    return run.contains(QLatin1Char('.')) || run.contains(QLatin1String("Dockerfile"))
           || run.contains(QLatin1String("Makefile"));
}

bool MarkdownRuleStarts::mayHoldIdentifier(QStringView run)
{
    return std::any_of(run.begin(), run.end(), [](QChar c) {
        return isAsciiUpper(c.unicode()) || c == QLatin1Char('_') || c == QLatin1Char('(');
    });
}

// Where a command can begin: one of the command words.
bool MarkdownRuleStarts::mayStartCommand(QStringView rest)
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
bool MarkdownRuleStarts::isFunctionWord(QStringView word)
{
    static const std::array<QStringView, 17> words{
        u"to", u"into", u"from", u"on", u"in", u"at", u"for", u"with", u"and",
        u"на", u"в",    u"у",    u"до", u"из", u"з",  u"і",   u"и",
    };
    return std::any_of(words.begin(), words.end(),
                       [&](QStringView w) { return word.compare(w, Qt::CaseInsensitive) == 0; });
}

// Where a branch phrase can begin: a word for "branch", in any letter case,
// and what can complete the phrase after it.
bool MarkdownRuleStarts::mayStartBranch(QStringView rest)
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

} // namespace qrv
