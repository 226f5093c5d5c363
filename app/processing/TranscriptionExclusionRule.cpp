// SPDX-License-Identifier: MIT
#include "processing/TranscriptionExclusionRule.h"

namespace qrv {

QString rawValue(TranscriptionExclusionMatchMode mode)
{
    switch (mode) {
    case TranscriptionExclusionMatchMode::anywhere:
        return QStringLiteral("anywhere");
    case TranscriptionExclusionMatchMode::tailOnly:
        return QStringLiteral("tailOnly");
    case TranscriptionExclusionMatchMode::headOnly:
        return QStringLiteral("headOnly");
    case TranscriptionExclusionMatchMode::edgeOnly:
        return QStringLiteral("edgeOnly");
    case TranscriptionExclusionMatchMode::fullMatchOnly:
        return QStringLiteral("fullMatchOnly");
    case TranscriptionExclusionMatchMode::shortResultOnly:
        return QStringLiteral("shortResultOnly");
    }
    return {};
}

QString rawValue(TranscriptionExclusionAction action)
{
    switch (action) {
    case TranscriptionExclusionAction::removePhrase:
        return QStringLiteral("removePhrase");
    case TranscriptionExclusionAction::cancelResult:
        return QStringLiteral("cancelResult");
    }
    return {};
}

const QList<TranscriptionExclusionMatchMode>& allMatchModes()
{
    static const QList<TranscriptionExclusionMatchMode> modes{
        TranscriptionExclusionMatchMode::anywhere,      TranscriptionExclusionMatchMode::tailOnly,
        TranscriptionExclusionMatchMode::headOnly,      TranscriptionExclusionMatchMode::edgeOnly,
        TranscriptionExclusionMatchMode::fullMatchOnly, TranscriptionExclusionMatchMode::shortResultOnly,
    };
    return modes;
}

const QList<TranscriptionExclusionAction>& allActions()
{
    static const QList<TranscriptionExclusionAction> actions{
        TranscriptionExclusionAction::removePhrase,
        TranscriptionExclusionAction::cancelResult,
    };
    return actions;
}

std::optional<TranscriptionExclusionMatchMode> matchModeFromRawValue(const QString& raw)
{
    for (const auto mode : allMatchModes()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

std::optional<TranscriptionExclusionAction> actionFromRawValue(const QString& raw)
{
    for (const auto action : allActions()) {
        if (rawValue(action) == raw)
            return action;
    }
    return std::nullopt;
}

QString titleKey(TranscriptionExclusionMatchMode mode)
{
    // One set of labels names the match modes everywhere.
    return QStringLiteral("exclusion_match_mode.") + rawValue(mode);
}

QString titleKey(TranscriptionExclusionAction action)
{
    return QStringLiteral("transcription_filters.action.") + rawValue(action);
}

} // namespace qrv
