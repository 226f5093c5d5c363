// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace qrv {

// A compiled ICU regular expression over QString text.
//
// ICU gives the pattern syntax the processing code is written in: Unicode-aware
// \w, \s and \b, \p{..} classes, look-behind and case-insensitive matching that
// folds every script (Cyrillic included). Offsets are UTF-16 code units, the
// same units as QString.
//
// Every match operation runs under ICU's time limit, so a pattern that
// backtracks badly on some user text gives up instead of freezing the caller;
// such a search reports no result (std::nullopt).
//
// A compiled pattern is immutable and may be shared between threads; each
// search makes its own matcher.
class IcuRegex final {
public:
    enum class Case { Sensitive, Insensitive };

    // One match: the whole match and its capture groups. A group that did not
    // take part in the match has start -1.
    struct Span {
        qsizetype start = -1;
        qsizetype end = -1;
        bool isValid() const { return start >= 0; }
        qsizetype length() const { return end - start; }
    };
    struct Match {
        Span whole;
        std::vector<Span> groups; // groups[0] is capture group 1
    };

    ~IcuRegex();
    IcuRegex(const IcuRegex&) = delete;
    IcuRegex& operator=(const IcuRegex&) = delete;

    // Compiles a pattern; nullptr when it does not compile.
    static std::shared_ptr<const IcuRegex> compile(const QString& pattern, Case caseMode);

    // Like compile(), but kept in a process-wide cache, so a pattern built
    // from stored data (a rule's phrase) is compiled once, not on every call.
    static std::shared_ptr<const IcuRegex> cached(const QString& pattern, Case caseMode);

    // Every non-overlapping match, left to right. std::nullopt when the time
    // limit ran out (or ICU failed); callers then treat the text as unmatched.
    std::optional<std::vector<Match>> findAll(const QString& text) const;

    // Whether the pattern matches somewhere in the text (false on time-out).
    bool contains(const QString& text) const;

    // Repeated searches in parts of one text. Look-behind and look-ahead see
    // the whole text, beyond the part searched. The text must outlive it.
    class Scanner {
    public:
        ~Scanner();
        Scanner(Scanner&&) noexcept;
        Scanner& operator=(Scanner&&) = delete;
        Scanner(const Scanner&) = delete;
        Scanner& operator=(const Scanner&) = delete;

        // Every match that lies within [start, end), left to right;
        // std::nullopt on time-out.
        std::optional<std::vector<Match>> findAll(qsizetype start, qsizetype end);
        // The match that begins exactly at `start`, if any.
        std::optional<Match> matchAt(qsizetype start);
        // The match that begins exactly at `start` and ends by `end`, if any.
        // Look-ahead still sees past `end`; only the match itself is bounded,
        // so a caller that knows no match can end beyond `end` gets the same
        // match as matchAt(start) without the engine running further.
        std::optional<Match> matchAt(qsizetype start, qsizetype end);

    private:
        friend class IcuRegex;
        struct State;
        explicit Scanner(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };
    // A scanner over `text`; nullptr when ICU cannot make one.
    std::unique_ptr<Scanner> scanner(const QString& text) const;

    const QString& pattern() const { return m_pattern; }

    // The time limit given to every match operation, in ICU match-engine steps
    // (one step is some ten thousand engine operations, well under a
    // millisecond each on current machines).
    static constexpr int kTimeLimitSteps = 2000;

private:
    IcuRegex(QString pattern, std::unique_ptr<icu::RegexPattern> compiled);

    QString m_pattern;
    std::unique_ptr<icu::RegexPattern> m_compiled;
};

} // namespace qrv
