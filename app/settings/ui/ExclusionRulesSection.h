// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "processing/TranscriptionExclusionRule.h"
#include "widgets/Confirmation.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace qrv {

class SectionReveal;
class TextFieldChrome;
class TextHoverButton;
class TranscriptionFilterStore;

// The editor of the exclusion rules: a collapsible section (collapsed when
// built, opening and closing with an ease-in-out over 0.18 s) with one row
// per rule in stored order — the phrase edited in place,
// a settings popup for the match mode and the action, and removal — plus
// "restore defaults" (after a question) and an add popup.
//
// Every change goes to the store, which writes the rules file at once; the
// dictation reads that file, never this editor's list. When the store
// changes, the rows are updated in place: the row being typed in keeps its
// field, its focus and its cursor.
//
// The add popup refuses a blank phrase and a phrase that a rule already has
// (ignoring case), each with a message under the field, and stays open.
//
// A rules file that could not be read is shown as damaged, never as the
// built-in rules that stand in for it: no rows, no adding, only "restore
// defaults", which keeps the damaged file aside before writing.
//
// Main thread only.
class ExclusionRulesSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExclusionRulesSection)

public:
    static constexpr int kRevealMilliseconds = 180;
    static constexpr int kBodySpacing = 6;

    ExclusionRulesSection(TranscriptionFilterStore& store, PresentConfirmation confirm, InterfaceLanguage language,
                          QWidget* parent = nullptr);
    ~ExclusionRulesSection() override;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QAbstractButton* disclosure() const;
    // The body's room as it opens and closes.
    SectionReveal* body() const { return m_body; }

    // The rows shown now, in order.
    int rowCount() const { return int(m_rows.size()); }
    QLineEdit* phraseField(int index) const;
    QAbstractButton* settingsButton(int index) const;
    QAbstractButton* removeButton(int index) const;
    QAbstractButton* restoreDefaultsButton() const;
    QPushButton* addButton() const { return m_add; }
    // The note shown when the rules file is damaged, or null when hidden.
    QLabel* damageNote() const;

    // The settings popup of the row it belongs to, and its controls.
    QFrame* settingsPopup() const { return m_settingsPopup; }
    int settingsPopupIndex() const { return m_settingsIndex; }
    QRadioButton* settingsMode(TranscriptionExclusionMatchMode mode) const;
    QCheckBox* settingsCancelsWholeResult() const { return m_settingsCancels; }
    void openSettings(int index);

    // The add popup and its controls.
    QFrame* addPopup() const { return m_addPopup; }
    void openAddPopup();
    QLineEdit* newPhraseField() const { return m_newPhrase; }
    TextFieldChrome* newPhraseChrome() const { return m_newPhraseChrome; }
    QLabel* newPhraseError() const { return m_newPhraseError; }
    QRadioButton* newMode(TranscriptionExclusionMatchMode mode) const;
    QCheckBox* newCancelsWholeResult() const { return m_newCancels; }
    QPushButton* addConfirmButton() const { return m_addConfirm; }
    QPushButton* addCancelButton() const { return m_addCancel; }
    void submitNewPhrase();

    void restoreDefaults();

private:
    struct Row {
        QWidget* widget = nullptr;
        QLineEdit* field = nullptr;
        TextHoverButton* settings = nullptr;
        TextHoverButton* remove = nullptr;
    };

    // The match-mode choice: its caption and one radio button per mode, in
    // the order of allMatchModes(), one of them checked at a time.
    struct ModeGroup {
        QWidget* widget = nullptr;
        QList<QRadioButton*> radios;
    };

    QString text(const char* key) const;
    void sync();
    Row makeRow(int index);
    QFrame* makePopup(const QString& title, int width);
    ModeGroup makeModeGroup(QWidget* parent);
    QWidget* makeActionGroup(QWidget* parent, QCheckBox** toggle);
    void buildSettingsPopup();
    void buildAddPopup();
    void showNewPhraseError(const QString& message);

    TranscriptionFilterStore& m_store;
    PresentConfirmation m_confirm;
    InterfaceLanguage m_language;
    bool m_expanded = false;
    TextHoverButton* m_disclosure = nullptr;
    SectionReveal* m_body = nullptr;
    QLabel* m_damage = nullptr;
    QWidget* m_phraseCaption = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<Row> m_rows;
    TextHoverButton* m_restore = nullptr;
    QPushButton* m_add = nullptr;

    QPointer<QFrame> m_settingsPopup;
    int m_settingsIndex = -1;
    QList<QRadioButton*> m_settingsModes;
    QCheckBox* m_settingsCancels = nullptr;

    QPointer<QFrame> m_addPopup;
    QLineEdit* m_newPhrase = nullptr;
    TextFieldChrome* m_newPhraseChrome = nullptr;
    QLabel* m_newPhraseError = nullptr;
    QList<QRadioButton*> m_newModes;
    QCheckBox* m_newCancels = nullptr;
    QPushButton* m_addConfirm = nullptr;
    QPushButton* m_addCancel = nullptr;
};

} // namespace qrv
