// SPDX-License-Identifier: MIT
// The exclusion rules editor over a real rules file: every control reaches
// the store and the file, rows keep their focus while typed in, the add
// popup refuses blank and duplicate phrases, restoring the defaults asks
// first, the dictation reads only what was saved, and a damaged file shows
// as damaged.
#include "settings/ui/ExclusionRulesSection.h"
#include "core/Localizer.h"
#include "processing/TranscriptionFilterFile.h"
#include "processing/TranscriptionFilterStore.h"
#include "settings/ui/SectionReveal.h"
#include "support/TestUtil.h"
#include "widgets/Motion.h"
#include "widgets/TextFieldChrome.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using Mode = TranscriptionExclusionMatchMode;
using Action = TranscriptionExclusionAction;

namespace {

class RulesEditor : public ::testing::Test {
protected:
    RulesEditor()
    {
        path = test::testTempDir() + QStringLiteral("/rules/transcription_filters.json");
        QDir().mkpath(test::testTempDir() + QStringLiteral("/rules"));
        QFile::remove(path);
    }

    void writeRules(const QList<TranscriptionExclusionRule>& rules)
    {
        ErrorInfo error;
        ASSERT_TRUE(TranscriptionFilterFile::writeAtomically(path, rules, &error));
    }

    void makeEditor()
    {
        store = std::make_unique<TranscriptionFilterStore>(path);
        editor = std::make_unique<ExclusionRulesSection>(
            *store,
            [this](QWidget*, Confirmation question) {
                questions << question.title;
                if (confirm)
                    question.onConfirm();
                else
                    question.onCancel();
            },
            InterfaceLanguage::english);
        editor->resize(600, 400);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), qrv::test::kWindowWaitMs));
    }

    QList<TranscriptionExclusionRule> saved() const { return TranscriptionFilterFile::read(path).rules; }
    static QString text(const char* key)
    {
        return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
    }

    QString path;
    std::unique_ptr<TranscriptionFilterStore> store;
    std::unique_ptr<ExclusionRulesSection> editor;
    QStringList questions;
    bool confirm = false;
};

const QList<TranscriptionExclusionRule> kTwoRules{{QStringLiteral("thanks for watching"), Mode::fullMatchOnly,
                                                   Action::cancelResult},
                                                  {QStringLiteral("subscribe"), Mode::tailOnly, Action::removePhrase}};

} // namespace

TEST_F(RulesEditor, StartsCollapsedAndTheHeaderOpensTheRowsInStoredOrder)
{
    writeRules(kTwoRules);
    makeEditor();
    EXPECT_FALSE(editor->isExpanded());
    EXPECT_FALSE(editor->phraseField(0)->isVisible());
    editor->disclosure()->click();
    EXPECT_TRUE(editor->isExpanded());
    ASSERT_EQ(editor->rowCount(), 2);
    EXPECT_TRUE(editor->phraseField(0)->isVisible());
    EXPECT_EQ(editor->phraseField(0)->text(), QStringLiteral("thanks for watching"));
    EXPECT_EQ(editor->phraseField(1)->text(), QStringLiteral("subscribe"));
    EXPECT_EQ(editor->damageNote(), nullptr);
}

namespace {

// Stops the reveal's own clock, moves it to a point of the test's and lays
// the section out for it.
void driveTo(ExclusionRulesSection& editor, int milliseconds)
{
    QVariantAnimation& animation = editor.body()->motion().animation();
    animation.pause();
    animation.setCurrentTime(milliseconds);
    editor.layout()->activate();
}

double bodyOpacity(const ExclusionRulesSection& editor)
{
    const auto* effect = editor.body()->findChild<QGraphicsOpacityEffect*>();
    return effect ? effect->opacity() : 1.0;
}

} // namespace

TEST_F(RulesEditor, TheBodyOpensAndClosesWithAnEaseInOutOverNearlyAFifthOfASecond)
{
    writeRules(kTwoRules);
    makeEditor();
    SectionReveal* body = editor->body();
    ASSERT_FALSE(body->isVisible());

    editor->disclosure()->click();
    const QVariantAnimation& opening = body->motion().animation();
    EXPECT_EQ(opening.state(), QAbstractAnimation::Running);
    EXPECT_EQ(opening.duration(), 180);
    EXPECT_EQ(opening.easingCurve().type(), QEasingCurve::InOutQuad);
    EXPECT_DOUBLE_EQ(opening.endValue().toDouble(), 1.0);
    EXPECT_TRUE(editor->phraseField(0)->isVisible()) << "the rows are there from the start";
    const int full = body->openHeight();
    ASSERT_GT(full, 60);

    driveTo(*editor, 0);
    EXPECT_EQ(body->height(), 0);
    EXPECT_DOUBLE_EQ(bodyOpacity(*editor), 0.0);
    driveTo(*editor, 90);
    EXPECT_NEAR(body->height(), full / 2.0, 1.0); // half way on a symmetric curve
    EXPECT_NEAR(bodyOpacity(*editor), 0.5, 1e-9);
    // The rows keep their size: the body is cut off, not squeezed.
    const int rowHeight = editor->phraseField(0)->height();
    driveTo(*editor, 180);
    EXPECT_EQ(body->height(), full);
    EXPECT_DOUBLE_EQ(bodyOpacity(*editor), 1.0);
    EXPECT_EQ(editor->phraseField(0)->height(), rowHeight);
    EXPECT_TRUE(editor->phraseField(1)->isVisible());

    // A rule added while open makes the open body taller.
    store->addRule(QStringLiteral("like and subscribe"), Mode::tailOnly, Action::removePhrase);
    ASSERT_EQ(editor->rowCount(), 3);
    EXPECT_TRUE(test::waitUntil([&] { return body->height() > full && body->height() == body->openHeight(); }))
        << body->height() << " of " << body->openHeight();

    // Closing runs the same way back and hides the rows at its end.
    editor->disclosure()->click();
    EXPECT_FALSE(editor->isExpanded());
    EXPECT_EQ(opening.state(), QAbstractAnimation::Running);
    EXPECT_EQ(opening.duration(), 180);
    EXPECT_EQ(opening.easingCurve().type(), QEasingCurve::InOutQuad);
    EXPECT_DOUBLE_EQ(opening.endValue().toDouble(), 0.0);
    driveTo(*editor, 90);
    EXPECT_TRUE(editor->phraseField(0)->isVisible()) << "still drawn while it closes";
    EXPECT_NEAR(body->height(), body->openHeight() / 2.0, 1.0);
    driveTo(*editor, 180);
    EXPECT_FALSE(body->isVisible());
    EXPECT_FALSE(editor->phraseField(0)->isVisible());
}

TEST_F(RulesEditor, WithReducedMotionTheBodyOpensAndClosesAtOnce)
{
    const struct ReducedMotion {
        ReducedMotion() { motion::setReduced(true); }
        ~ReducedMotion() { motion::setReduced(false); }
    } reduced;
    writeRules(kTwoRules);
    makeEditor();
    editor->disclosure()->click();
    editor->layout()->activate();
    EXPECT_EQ(editor->body()->motion().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(editor->body()->height(), editor->body()->openHeight());
    EXPECT_DOUBLE_EQ(bodyOpacity(*editor), 1.0);
    editor->disclosure()->click();
    EXPECT_FALSE(editor->body()->isVisible());
    EXPECT_FALSE(editor->phraseField(0)->isVisible());
}

TEST_F(RulesEditor, TypingInARowKeepsItsFocusAndCursorAndSavesEachKeystrokeTrimmed)
{
    writeRules(kTwoRules);
    makeEditor();
    editor->setExpanded(true);
    QLineEdit* field = editor->phraseField(1);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get(), qrv::test::kWindowWaitMs));
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" now "));
    EXPECT_EQ(editor->phraseField(1), field) << "the row being typed in is never rebuilt";
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    EXPECT_EQ(store->rules().at(1).phrase, QStringLiteral("subscribe now ")) << "the list keeps what was typed";
    EXPECT_EQ(saved().at(1).phrase, QStringLiteral("subscribe now")) << "the file holds it trimmed";

    // An emptied row stays on screen but leaves the file; a new window
    // (a reload) no longer shows it.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(editor->rowCount(), 2);
    EXPECT_EQ(saved().size(), 1);
    store->reload();
    EXPECT_EQ(editor->rowCount(), 1);
}

TEST_F(RulesEditor, TheDictationReadsTheSavedRulesNeverTheEditorsList)
{
    writeRules(kTwoRules);
    makeEditor();
    editor->setExpanded(true);
    // A row emptied in the editor is a blank rule in the working copy; the
    // file, which the dictation reads, has no such rule to match everything.
    QLineEdit* field = editor->phraseField(0);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_EQ(store->rules().at(0).phrase, QStringLiteral("   "));
    const TranscriptionProcessingResult kept = TranscriptionFilterStore::process(QStringLiteral("thanks for watching"),
                                                                                 path);
    EXPECT_FALSE(kept.isExcluded) << "the emptied rule no longer applies";
    EXPECT_EQ(kept.outputText, QStringLiteral("thanks for watching"));

    // A rule the file holds applies; one edited away does not.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("hello there"));
    const TranscriptionProcessingResult dropped = TranscriptionFilterStore::process(QStringLiteral("hello there"),
                                                                                    path);
    EXPECT_TRUE(dropped.isExcluded) << dropped.outputText.toStdString();
}

TEST_F(RulesEditor, TheSettingsPopupShowsAndWritesTheRowsModeAndAction)
{
    writeRules(kTwoRules);
    makeEditor();
    editor->setExpanded(true);
    editor->settingsButton(1)->click();
    ASSERT_NE(editor->settingsPopup(), nullptr);
    EXPECT_TRUE(editor->settingsPopup()->isVisible());
    EXPECT_TRUE(editor->settingsMode(Mode::tailOnly)->isChecked());
    EXPECT_FALSE(editor->settingsCancelsWholeResult()->isChecked());
    EXPECT_EQ(saved(), kTwoRules) << "opening changes nothing";

    editor->settingsMode(Mode::anywhere)->click();
    EXPECT_EQ(saved().at(1).matchMode, Mode::anywhere);
    editor->settingsCancelsWholeResult()->click();
    EXPECT_EQ(saved().at(1).action, Action::cancelResult);
    editor->settingsCancelsWholeResult()->click();
    EXPECT_EQ(saved().at(1).action, Action::removePhrase);

    // Another row's gear moves the popup there.
    editor->settingsButton(0)->click();
    EXPECT_EQ(editor->settingsPopupIndex(), 0);
    EXPECT_TRUE(editor->settingsMode(Mode::fullMatchOnly)->isChecked());
    EXPECT_TRUE(editor->settingsCancelsWholeResult()->isChecked());
    EXPECT_EQ(saved().at(0), kTwoRules.at(0));
}

TEST_F(RulesEditor, TheTrashButtonRemovesAtOnceAndTheRowsBelowMoveUp)
{
    writeRules(kTwoRules);
    makeEditor();
    editor->setExpanded(true);
    QLineEdit* first = editor->phraseField(0);
    editor->removeButton(0)->click();
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(editor->rowCount(), 1);
    EXPECT_EQ(editor->phraseField(0), first) << "rows are updated in place";
    EXPECT_EQ(first->text(), QStringLiteral("subscribe"));
    EXPECT_EQ(saved(), QList<TranscriptionExclusionRule>{kTwoRules.at(1)});
}

TEST_F(RulesEditor, TheAddPopupOpensFreshRefusesBlankAndDuplicatePhrasesAndAddsTrimmed)
{
    writeRules(kTwoRules);
    makeEditor();
    editor->setExpanded(true);
    editor->addButton()->click();
    ASSERT_NE(editor->addPopup(), nullptr);
    EXPECT_TRUE(editor->addPopup()->isVisible());
    EXPECT_TRUE(editor->newMode(Mode::fullMatchOnly)->isChecked());
    EXPECT_TRUE(editor->newCancelsWholeResult()->isChecked());

    // Blank: the message, the error frame, the popup stays and nothing is stored.
    editor->newPhraseField()->setText(QStringLiteral("   "));
    editor->addConfirmButton()->click();
    EXPECT_TRUE(editor->addPopup()->isVisible());
    EXPECT_TRUE(editor->newPhraseError()->isVisible());
    EXPECT_EQ(editor->newPhraseError()->text(), text("blocked_phrase_empty_error"));
    EXPECT_TRUE(editor->newPhraseChrome()->isError());
    EXPECT_EQ(saved(), kTwoRules);
    // A letter takes the message away; deleting it does not bring it back.
    QTest::keyClick(editor->newPhraseField(), Qt::Key_X);
    EXPECT_FALSE(editor->newPhraseError()->isVisible());
    QTest::keyClick(editor->newPhraseField(), Qt::Key_Backspace);
    EXPECT_FALSE(editor->newPhraseError()->isVisible());

    // A duplicate ignoring case: "already exists", the popup stays, the text stays.
    editor->newPhraseField()->setText(QStringLiteral("  SUBSCRIBE "));
    QTest::keyClick(editor->newPhraseField(), Qt::Key_Return);
    EXPECT_TRUE(editor->addPopup()->isVisible());
    EXPECT_EQ(editor->newPhraseError()->text(), text("blocked_phrase_exists_error"));
    EXPECT_EQ(editor->newPhraseField()->text(), QStringLiteral("  SUBSCRIBE "));
    EXPECT_EQ(saved(), kTwoRules);

    // A new phrase, trimmed, with the chosen mode and action, at the end.
    editor->newPhraseField()->setText(QStringLiteral("  like and share  "));
    editor->newMode(Mode::edgeOnly)->click();
    editor->newCancelsWholeResult()->click();
    editor->addConfirmButton()->click();
    EXPECT_FALSE(editor->addPopup()->isVisible());
    ASSERT_EQ(saved().size(), 3);
    EXPECT_EQ(saved().at(2),
              (TranscriptionExclusionRule{QStringLiteral("like and share"), Mode::edgeOnly, Action::removePhrase}));
    EXPECT_EQ(editor->rowCount(), 3);

    // Cancelled with text typed, the next opening is fresh again.
    editor->addButton()->click();
    editor->newPhraseField()->setText(QStringLiteral("draft"));
    editor->newMode(Mode::anywhere)->click();
    editor->addCancelButton()->click();
    EXPECT_FALSE(editor->addPopup()->isVisible());
    editor->addButton()->click();
    EXPECT_TRUE(editor->newPhraseField()->text().isEmpty());
    EXPECT_TRUE(editor->newMode(Mode::fullMatchOnly)->isChecked());
    EXPECT_EQ(saved().size(), 3);
}

TEST_F(RulesEditor, RestoringTheDefaultsAsksFirstAndKeepsTheRulesWhenCancelled)
{
    writeRules(kTwoRules);
    makeEditor();
    editor->setExpanded(true);
    editor->restoreDefaultsButton()->click();
    EXPECT_EQ(questions, QStringList{text("blocked_phrases_restore_title")});
    EXPECT_EQ(saved(), kTwoRules);
    EXPECT_EQ(editor->rowCount(), 2);

    confirm = true;
    editor->restoreDefaultsButton()->click();
    EXPECT_EQ(saved(), TranscriptionFilterStore::defaultRules());
    EXPECT_EQ(editor->rowCount(), int(TranscriptionFilterStore::defaultRules().size()));
}

TEST_F(RulesEditor, ADamagedFileShowsAsDamagedAndIsKeptAsideWhenTheDefaultsReplaceIt)
{
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"rules\": [ {\"phrase\": \"my own rule\", \"matchMode\"");
    }
    makeEditor();
    editor->setExpanded(true);
    ASSERT_NE(editor->damageNote(), nullptr);
    EXPECT_EQ(editor->damageNote()->text(), text("blocked_phrases_file_unreadable"));
    EXPECT_EQ(editor->rowCount(), 0) << "the built-in stand-in rules are not shown as the user's";
    EXPECT_FALSE(editor->addButton()->isEnabled());

    confirm = true;
    editor->restoreDefaultsButton()->click();
    EXPECT_EQ(editor->damageNote(), nullptr);
    EXPECT_EQ(saved(), TranscriptionFilterStore::defaultRules());
    const QStringList copies = QDir(QFileInfo(path).absolutePath())
                                   .entryList({QStringLiteral("transcription_filters.damaged-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << "the damaged file is kept aside";
    QFile copy(QFileInfo(path).absolutePath() + QLatin1Char('/') + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("my own rule"));
}

TEST_F(RulesEditor, AFileWithSomeDamagedRulesShowsTheOthersWithANote)
{
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"rules": [{"phrase": "kept", "matchMode": "anywhere", "action": "removePhrase"},
                                 {"phrase": "broken", "matchMode": "nowhere", "action": "removePhrase"}]})");
    }
    makeEditor();
    editor->setExpanded(true);
    ASSERT_NE(editor->damageNote(), nullptr);
    EXPECT_EQ(editor->damageNote()->text(), text("blocked_phrases_file_partly_unreadable"));
    ASSERT_EQ(editor->rowCount(), 1);
    EXPECT_EQ(editor->phraseField(0)->text(), QStringLiteral("kept"));
    EXPECT_TRUE(editor->addButton()->isEnabled());
}
