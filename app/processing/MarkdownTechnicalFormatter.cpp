// SPDX-License-Identifier: MIT
#include "processing/MarkdownTechnicalFormatter.h"

#include "processing/AddressScan.h"
#include "processing/CodeSpanCandidates.h"
#include "processing/IcuRegex.h"
#include "processing/MarkdownRuleStarts.h"
#include "processing/NonAsciiPathScan.h"
#include "processing/SegmentGraphemes.h"
#include "processing/TechnicalTokenScan.h"

#include <algorithm>
#include <vector>

namespace qrv {

namespace {

using Candidate = CodeSpanCandidate;
using Run = MarkdownRuleStarts::Run;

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
    const SegmentGraphemes graphemes(segment);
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
            candidates.push_back(CodeSpanCandidates::trimmed({s.start, s.length(), priority}, segment, graphemes));
    };

    // A run that lies inside an address holds only pieces of it, which are
    // never wrapped, so it is not scanned. The runs and the addresses are
    // both ordered, so one pass over the addresses serves every run.
    auto address = addresses.cbegin();
    for (Run run = MarkdownRuleStarts::nextRun(segment, 0); run.start < run.end;
         run = MarkdownRuleStarts::nextRun(segment, run.end)) {
        while (address != addresses.cend() && address->end < run.end)
            ++address;
        if (address != addresses.cend() && address->start <= run.start)
            continue;
        const QStringView part = view.mid(run.start, run.end - run.start);
        if (MarkdownRuleStarts::mayHoldPath(part))
            scan(&TechnicalTokenScan::paths, run, kPathPriority);
        if (MarkdownRuleStarts::mayHoldFileName(part))
            scan(&TechnicalTokenScan::fileNames, run, kFileNamePriority);
        if (MarkdownRuleStarts::mayHoldIdentifier(part))
            scan(&TechnicalTokenScan::identifiers, run, kIdentifierPriority);
    }
    if (const auto& command = commandRegex()) {
        for (const IcuRegex::Match& m : matchesStartingAt(*command, segment, [](QStringView rest) {
                 return MarkdownRuleStarts::mayStartCommand(rest);
             }))
            candidates.push_back(
                CodeSpanCandidates::trimmed({m.whole.start, m.whole.length(), kCommandPriority}, segment, graphemes));
    }
    if (segment.contains(QLatin1Char('/'))
        && std::any_of(segment.cbegin(), segment.cend(), [](QChar c) { return c.unicode() >= 0x80; })) {
        for (const Candidate& c : NonAsciiPathScan::find(segment, kPathPriority))
            candidates.push_back(CodeSpanCandidates::trimmed(c, segment, graphemes));
    }
    if (const auto& branch = branchRegex()) {
        for (const IcuRegex::Match& m : matchesStartingAt(*branch, segment, [](QStringView rest) {
                 return MarkdownRuleStarts::mayStartBranch(rest);
             })) {
            if (m.groups.empty() || !m.groups.front().isValid())
                continue;
            const IcuRegex::Span name = m.groups.front();
            if (MarkdownRuleStarts::isFunctionWord(QStringView(segment).mid(name.start, name.length())))
                continue;
            candidates.push_back(
                CodeSpanCandidates::trimmed({name.start, name.length(), kBranchPriority}, segment, graphemes));
        }
    }
    const std::vector<Candidate> selected = CodeSpanCandidates::selected(std::move(candidates), segment, graphemes,
                                                                         addresses);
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
