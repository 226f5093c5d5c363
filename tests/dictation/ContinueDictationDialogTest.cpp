// SPDX-License-Identifier: MIT
// The continue-dictation dialog: its texts, its countdown on the test's
// clock, and how its buttons and Escape answer.
#include "dictation/ui/ContinueDictationDialog.h"

#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class Dialog : public ::testing::Test {
public:
    Dialog() { prompt.setView(&view); }

    void ask()
    {
        prompt.askToExtend(InterfaceLanguage::russian, 15, [this](bool goOn) { answer = goOn; });
        ASSERT_NE(view.dialog(), nullptr);
    }
    QLabel* countdown() const { return view.dialog()->findChild<QLabel*>(QStringLiteral("countdown")); }
    QPushButton* button(const char* name) const
    {
        return view.dialog()->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    test::ManualClock clock;
    ContinueDictationPrompt prompt{clock};
    ContinueDictationDialog view{prompt};
    std::optional<bool> answer;
};

} // namespace

TEST_F(Dialog, ShowsTheQuestionInTheInterfaceLanguageAndCountsDown)
{
    ask();
    QMessageBox* box = view.dialog();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), localizedString(QStringLiteral("dictation_time_ended_title"), InterfaceLanguage::russian));
    EXPECT_TRUE(box->windowTitle().isEmpty()) << "the message is said once, not again in the title bar";
    EXPECT_EQ(button("yes")->text(), QStringLiteral("Да (Esc)"));
    EXPECT_EQ(button("no")->text(), QStringLiteral("Нет"));
    ASSERT_NE(countdown(), nullptr);
    EXPECT_EQ(countdown()->text(), dictationWillStopInText(15, InterfaceLanguage::russian));
    clock.advance(1s);
    EXPECT_EQ(countdown()->text(), dictationWillStopInText(14, InterfaceLanguage::russian));
    clock.advance(13s);
    EXPECT_EQ(countdown()->text(), dictationWillStopInText(1, InterfaceLanguage::russian));
    EXPECT_FALSE(answer.has_value());
    QPointer<QMessageBox> closing(box);
    clock.advance(1s);
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(test::waitUntil([&] { return !closing || !closing->isVisible(); }));
}

TEST_F(Dialog, TheButtonsAndEscapeAnswer)
{
    struct Row {
        const char* name;
        std::function<void(Dialog&)> act;
        bool goOn;
    };
    const std::vector<Row> rows{
        {"yes goes on", [](Dialog& d) { d.button("yes")->click(); }, true},
        {"no stops", [](Dialog& d) { d.button("no")->click(); }, false},
        {"Escape goes on", [](Dialog& d) { QTest::keyClick(d.view.dialog(), Qt::Key_Escape); }, true},
    };
    for (const Row& row : rows) {
        answer.reset();
        ask();
        QPointer<QMessageBox> box(view.dialog());
        row.act(*this);
        EXPECT_EQ(answer, row.goOn) << row.name;
        EXPECT_FALSE(prompt.isOpen()) << row.name;
        EXPECT_TRUE(test::waitUntil([&] { return !box || !box->isVisible(); })) << row.name;
    }
}

TEST_F(Dialog, AnAnswerFromElsewhereClosesTheDialog)
{
    ask();
    QPointer<QMessageBox> box(view.dialog());
    prompt.resolve(true); // the app shell's own Escape handling
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(test::waitUntil([&] { return !box || !box->isVisible(); }));
    clock.advance(20s); // the countdown of the closed question does nothing
    EXPECT_EQ(answer, true);
}
