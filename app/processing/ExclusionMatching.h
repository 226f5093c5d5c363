// SPDX-License-Identifier: MIT
#pragma once

#include "processing/TranscriptionExclusionRule.h"

#include <QList>
#include <QString>

#include <optional>

namespace qrv {

// The outcome of applying the exclusion rules to one recognised text.
struct TranscriptionProcessingResult {
    QString originalText;                    // the input, trimmed
    QString outputText;                      // after the removals, trimmed; empty when excluded
    bool isExcluded = false;                 // a rule that discards the result matched
    std::optional<QString> matchedExclusion; // the phrase of the rule found, as stored

    bool operator==(const TranscriptionProcessingResult&) const = default;
};

// How exclusion rules find their phrases in a text and cut them out. Pure
// functions, safe on any thread; the rules file is TranscriptionFilterStore's.
namespace ExclusionMatching {

// Lower-cased words of the text, split at every character that is not a
// letter, mark or number, joined by single spaces.
QString normalize(const QString& text);

// Whether a normalised phrase stands where `mode` asks in a normalised text.
bool matches(TranscriptionExclusionMatchMode mode, const QString& normalizedText, const QString& normalizedPhrase);

// The pattern that cuts a phrase (as stored) out of a text in `mode`: every
// character matches itself, a space matches any run of whitespace, and the
// phrase never touches a letter, number or "_" around it.
QString removalPattern(const QString& phrase, TranscriptionExclusionMatchMode mode);

// Applies the rules, in order, to a recognised text. Every rule is tested
// against the text as dictated; the first rule that discards the result ends
// the pass; a rule that removes its phrase cuts it out (one space is left
// where a cut leaves two or more; other spacing stays as dictated).
TranscriptionProcessingResult apply(const QString& text, const QList<TranscriptionExclusionRule>& rules);

} // namespace ExclusionMatching
} // namespace qrv
