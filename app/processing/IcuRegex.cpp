// SPDX-License-Identifier: MIT
#include "processing/IcuRegex.h"

#include "processing/ProcessingLog.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qrv {

namespace {

icu::UnicodeString aliasOf(const QString& text)
{
    // Read-only alias of the QString's buffer: no copy. The QString must
    // outlive every use of the result.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

struct CacheKey {
    QString pattern;
    IcuRegex::Case caseMode;
    bool operator==(const CacheKey&) const = default;
};

size_t qHash(const CacheKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.pattern, static_cast<int>(key.caseMode));
}

// Bounded so that a long session of rule edits cannot grow it without end.
constexpr qsizetype kCacheLimit = 1024;

} // namespace

IcuRegex::IcuRegex(QString pattern, std::unique_ptr<icu::RegexPattern> compiled)
    : m_pattern(std::move(pattern)), m_compiled(std::move(compiled))
{}

IcuRegex::~IcuRegex() = default;

std::shared_ptr<const IcuRegex> IcuRegex::compile(const QString& pattern, Case caseMode)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const uint32_t flags = caseMode == Case::Insensitive ? UREGEX_CASE_INSENSITIVE : 0;
    // compile() copies the pattern text, so an alias is enough here.
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(aliasOf(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        qCWarning(lcProcessing) << "pattern does not compile:" << pattern << u_errorName(status) << "at offset"
                                << parseError.offset;
        return nullptr;
    }
    return std::shared_ptr<const IcuRegex>(new IcuRegex(pattern, std::move(compiled)));
}

std::shared_ptr<const IcuRegex> IcuRegex::cached(const QString& pattern, Case caseMode)
{
    static QMutex mutex;
    static QHash<CacheKey, std::shared_ptr<const IcuRegex>> cache;
    const CacheKey key{pattern, caseMode};
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return it.value();
    }
    auto compiled = compile(pattern, caseMode);
    QMutexLocker lock(&mutex);
    if (cache.size() >= kCacheLimit)
        cache.clear();
    cache.insert(key, compiled); // a failed compile is remembered as nullptr too
    return compiled;
}

std::optional<std::vector<IcuRegex::Match>> IcuRegex::findAll(const QString& text) const
{
    std::vector<Match> matches;
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return std::nullopt;
    matcher->setTimeLimit(kTimeLimitSteps, status);
    const int32_t groupCount = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.whole = {matcher->start(status), matcher->end(status)};
        match.groups.reserve(static_cast<size_t>(groupCount));
        for (int32_t g = 1; g <= groupCount; ++g)
            match.groups.push_back({matcher->start(g, status), matcher->end(g, status)});
        matches.push_back(std::move(match));
    }
    if (U_FAILURE(status)) {
        qCWarning(lcProcessing) << "pattern search abandoned:" << u_errorName(status) << m_pattern;
        return std::nullopt;
    }
    return matches;
}

struct IcuRegex::Scanner::State {
    icu::UnicodeString input;
    std::unique_ptr<icu::RegexMatcher> matcher;
    qsizetype size = 0;
};

IcuRegex::Scanner::Scanner(std::unique_ptr<State> state) : m_state(std::move(state)) {}

IcuRegex::Scanner::~Scanner() = default;
IcuRegex::Scanner::Scanner(Scanner&&) noexcept = default;

namespace {

IcuRegex::Match currentMatch(icu::RegexMatcher& matcher, UErrorCode& status)
{
    IcuRegex::Match match;
    match.whole = {matcher.start(status), matcher.end(status)};
    const int32_t groupCount = matcher.groupCount();
    match.groups.reserve(static_cast<size_t>(groupCount));
    for (int32_t g = 1; g <= groupCount; ++g)
        match.groups.push_back({matcher.start(g, status), matcher.end(g, status)});
    return match;
}

} // namespace

std::optional<std::vector<IcuRegex::Match>> IcuRegex::Scanner::findAll(qsizetype start, qsizetype end)
{
    std::vector<Match> matches;
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher& matcher = *m_state->matcher;
    matcher.region(start, end, status);
    matcher.useTransparentBounds(true);
    matcher.useAnchoringBounds(false);
    while (U_SUCCESS(status) && matcher.find(status) && U_SUCCESS(status))
        matches.push_back(currentMatch(matcher, status));
    if (U_FAILURE(status)) {
        qCWarning(lcProcessing) << "pattern search abandoned:" << u_errorName(status);
        return std::nullopt;
    }
    return matches;
}

std::optional<IcuRegex::Match> IcuRegex::Scanner::matchAt(qsizetype start)
{
    return matchAt(start, m_state->size);
}

std::optional<IcuRegex::Match> IcuRegex::Scanner::matchAt(qsizetype start, qsizetype end)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher& matcher = *m_state->matcher;
    matcher.region(start, end, status);
    matcher.useTransparentBounds(true);
    matcher.useAnchoringBounds(false);
    if (U_FAILURE(status) || !matcher.lookingAt(status) || U_FAILURE(status))
        return std::nullopt;
    return currentMatch(matcher, status);
}

std::unique_ptr<IcuRegex::Scanner> IcuRegex::scanner(const QString& text) const
{
    auto state = std::make_unique<Scanner::State>();
    state->input = aliasOf(text);
    state->size = text.size();
    UErrorCode status = U_ZERO_ERROR;
    state->matcher.reset(m_compiled->matcher(state->input, status));
    if (U_FAILURE(status) || !state->matcher)
        return nullptr;
    state->matcher->setTimeLimit(kTimeLimitSteps, status);
    return std::unique_ptr<Scanner>(new Scanner(std::move(state)));
}

bool IcuRegex::contains(const QString& text) const
{
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    matcher->setTimeLimit(kTimeLimitSteps, status);
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

} // namespace qrv
