// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qrv {

// Where in a dictation a rule's phrase must stand for the rule to apply.
// Stored by the case name.
enum class TranscriptionExclusionMatchMode {
    anywhere,        // anywhere, as whole words
    tailOnly,        // the whole text, or its end
    headOnly,        // the whole text, or its start
    edgeOnly,        // the whole text, its start or its end
    fullMatchOnly,   // the whole text
    shortResultOnly, // anywhere in a text of at most 7 words
};

// What a matching rule does. Stored by the case name.
enum class TranscriptionExclusionAction {
    removePhrase, // cut the phrase out and go on
    cancelResult, // discard the whole result
};

QString rawValue(TranscriptionExclusionMatchMode mode);
QString rawValue(TranscriptionExclusionAction action);
std::optional<TranscriptionExclusionMatchMode> matchModeFromRawValue(const QString& raw);
std::optional<TranscriptionExclusionAction> actionFromRawValue(const QString& raw);
const QList<TranscriptionExclusionMatchMode>& allMatchModes();
const QList<TranscriptionExclusionAction>& allActions();

// The localisation keys of the match modes and actions as the rule editor
// shows them ("exclusion_match_mode.<raw value>",
// "transcription_filters.action.<raw value>").
QString titleKey(TranscriptionExclusionMatchMode mode);
QString titleKey(TranscriptionExclusionAction action);

// One exclusion rule. The phrase is kept as the user typed it; only matching
// uses its normalised form.
struct TranscriptionExclusionRule {
    QString phrase;
    TranscriptionExclusionMatchMode matchMode = TranscriptionExclusionMatchMode::anywhere;
    TranscriptionExclusionAction action = TranscriptionExclusionAction::removePhrase;

    bool operator==(const TranscriptionExclusionRule&) const = default;
};

} // namespace qrv
