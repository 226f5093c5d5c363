// SPDX-License-Identifier: MIT
// A click on the result text puts it on the desktop's real clipboard (X11),
// in the chosen formatting mode.
#include "MainViewFixture.h"

#include "history/ui/TranscriptionTextView.h"
#include "platform/SystemClipboard.h"
#include "shell/mainview/ResultCard.h"
#include "shell/mainview/StateArea.h"
#include "support/TestUtil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class ResultCopy : public ::testing::Test, public test::MainViewFixture {};

} // namespace

TEST_F(ResultCopy, AClickCopiesTheTextToTheSystemClipboardAndConfirmsItForTwoSeconds)
{
    installModel();
    SystemClipboard system;
    MainViewEnvironment env = environment();
    env.clipboard = &system;
    view = std::make_unique<ContentView>(env);
    view->resize(494, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    finishWithText(QStringLiteral("Copy **this** text"));

    for (const auto& [mode, rich] :
         {std::pair{MarkdownFormattingMode::plain, false}, std::pair{MarkdownFormattingMode::markdownRich, true}}) {
        settings->setMarkdownFormattingMode(mode);
        TranscriptionTextView* textView = view->stateArea()->resultCard()->textView();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(textView, Qt::LeftButton, {}, textView->rect().center());
        ASSERT_TRUE(test::waitUntil(
            [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("Copy **this** text"); }));
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->hasHtml(), rich);
        EXPECT_TRUE(textView->isShowingCopiedHint());
        EXPECT_EQ(textView->hintText(), text("copied"));
        clock.advance(2s);
        EXPECT_FALSE(textView->isShowingCopiedHint());
    }
}

TEST_F(ResultCopy, TwoQuickClicksEndTheConfirmationTwoSecondsAfterTheFirst)
{
    test::MemoryClipboard memory;
    TranscriptionTextView textView(QString(), QStringLiteral("done"), QStringLiteral("click"),
                                   MarkdownFormattingMode::plain, memory,
                                   [this](std::chrono::milliseconds d, QObject* c, std::function<void()> w) {
                                       clock.runAfter(d, c, std::move(w));
                                   });
    textView.copyToClipboard(); // an empty text is copied like any other
    EXPECT_EQ(memory.writes, 1);
    EXPECT_EQ(memory.text(), QString());
    clock.advance(1500ms);
    textView.copyToClipboard();
    clock.advance(500ms);
    EXPECT_FALSE(textView.isShowingCopiedHint());
    clock.advance(2s);
    EXPECT_FALSE(textView.isShowingCopiedHint());
}

TEST_F(ResultCopy, AVeryLongResultShowsItsBeginningAndTheClickCopiesItWhole)
{
    installModel();
    SystemClipboard system;
    MainViewEnvironment env = environment();
    env.clipboard = &system;
    view = std::make_unique<ContentView>(env);
    view->resize(494, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    const QString whole = QStringLiteral("Слово за словом, ").repeated(12000); // 200 000 characters
    finishWithText(whole);

    TranscriptionTextView* textView = view->stateArea()->resultCard()->textView();
    ASSERT_NE(textView, nullptr);
    const QLabel* shown = nullptr;
    for (const QLabel* label : textView->findChildren<QLabel*>())
        if (label->objectName() != QStringLiteral("copyHint"))
            shown = label;
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->text().size(), TranscriptionTextView::kPreviewCharacters + 1);
    EXPECT_TRUE(shown->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(whole.startsWith(shown->text().chopped(1)));

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(textView, Qt::LeftButton, {}, textView->rect().center());
    ASSERT_TRUE(
        test::waitUntil([&] { return QGuiApplication::clipboard()->text().size() == whole.trimmed().size(); }, 30s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole.trimmed());
}
