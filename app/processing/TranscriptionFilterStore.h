// SPDX-License-Identifier: MIT
#pragma once

#include "processing/ExclusionMatching.h"
#include "processing/TranscriptionExclusionRule.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace qrv {

// The exclusion rules: phrases that speech recognition invents on silence and
// noise, and what to do when one turns up.
//
// The rules live in "transcription_filters.json" in the app's data folder.
// The settings window edits the store's `rules()` (its working copy) through
// the operations below, each of which writes the whole file atomically.
// Dictation never holds the store: process() reads the file afresh on every
// call, so a saved edit applies to the next dictation.
//
// A damaged rules file is never lost: the rules that read correctly are used,
// the rest are recorded in the diagnostics log, and the file is copied aside
// before the first save replaces it.
//
// Instances live on the main thread; the static operations may run anywhere.
class TranscriptionFilterStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionFilterStore)

public:
    // A store over the given rules file, its rules loaded from it.
    explicit TranscriptionFilterStore(const QString& filePath = fileURL(), QObject* parent = nullptr);
    ~TranscriptionFilterStore() override;

    // Lower-cased words of the text, split at every character that is not a
    // letter, mark or number, joined by single spaces.
    static QString normalize(const QString& text);

    // "<data folder>/transcription_filters.json" (the temporary folder stands
    // in when there is no data folder).
    static QString fileURL();

    // The 43 built-in rules, in order.
    static QList<TranscriptionExclusionRule> defaultRules();

    // The mode and action the built-in phrase sets give a phrase.
    static TranscriptionExclusionRule builtInRuleFor(const QString& phrase);

    // The rules of the file, or the defaults when it is missing or holds no
    // usable list (a missing file is then created with them). Never fails.
    static QList<TranscriptionExclusionRule> loadRules();
    static QList<TranscriptionExclusionRule> loadRules(const QString& filePath);

    // Writes the rules to `filePath` only when no file is there.
    static void write(const QList<TranscriptionExclusionRule>& rules, const QString& filePath);

    // Applies the rules of the rules file to a recognised text.
    static TranscriptionProcessingResult process(const QString& text);
    static TranscriptionProcessingResult process(const QString& text, const QString& rulesFilePath);
    // Applies the given rules (no file involved).
    static TranscriptionProcessingResult processWithRules(const QString& text,
                                                          const QList<TranscriptionExclusionRule>& rules);

    // Whether a normalised phrase stands where `mode` asks in a normalised text.
    static bool matches(TranscriptionExclusionMatchMode mode, const QString& normalizedText,
                        const QString& normalizedPhrase);

    // The pattern that cuts a phrase (as stored) out of a text in `mode`.
    static QString removalPattern(const QString& phrase, TranscriptionExclusionMatchMode mode);

    const QString& filePath() const { return m_filePath; }

    // How the rules file read when the working copy was last loaded, until a
    // save replaces it. With `unreadable` the working copy holds the
    // built-in rules only as a stand-in for the dictation, not what the
    // user had: an editor shows the damage instead of them.
    enum class FileCondition {
        sound,            // read whole, or missing (then the defaults were written)
        partlyUnreadable, // some rules did not read; the others are the working copy
        unreadable,       // no rule list could be read from it
    };
    FileCondition fileCondition() const { return m_fileCondition; }

    // The working copy.
    const QList<TranscriptionExclusionRule>& rules() const { return m_rules; }
    void setRules(const QList<TranscriptionExclusionRule>& rules);
    // Replaces the working copy with what the file holds now.
    void reload();

    // Writes the working copy, trimmed and without blank phrases, to the file.
    // Returns false (and emits saveFailed) when it could not be written; the
    // working copy keeps the edit either way.
    bool save();

    // Appends a rule, unless the trimmed phrase is blank or a rule with that
    // phrase exists already (compared ignoring case); then saves.
    void addRule(const QString& phrase, TranscriptionExclusionMatchMode matchMode, TranscriptionExclusionAction action);
    // Edit the rule at `index` in place and save; an index outside the list
    // does nothing.
    void updatePhrase(qsizetype index, const QString& phrase);
    void updateMatchMode(qsizetype index, TranscriptionExclusionMatchMode matchMode);
    void updateAction(qsizetype index, TranscriptionExclusionAction action);
    void removeRule(qsizetype index);

signals:
    void rulesChanged();
    // The file could not be written; `reason` says why (not localised).
    void saveFailed(const QString& reason);

private:
    bool isValidIndex(qsizetype index) const { return index >= 0 && index < m_rules.size(); }

    void load();

    QString m_filePath;
    QList<TranscriptionExclusionRule> m_rules;
    FileCondition m_fileCondition = FileCondition::sound;
};

} // namespace qrv
