// SPDX-License-Identifier: MIT
// The main window's result card and history popup over the real
// coordinator: the card's actions and their busy states, deleting and saving
// the shown result, and the history list that a recording or a report closes.
#include "MainViewFixture.h"

#include "history/ui/TranscriptionHistoryView.h"
#include "shell/mainview/OptionsBar.h"
#include "shell/mainview/ResultCard.h"
#include "shell/mainview/StateArea.h"
#include "widgets/ActionButton.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPointer>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class MainViewResult : public ::testing::Test, public test::MainViewFixture {};

} // namespace

TEST_F(MainViewResult, TheResultCardActionsFollowTheItemAndTheBusyFlags)
{
    installModel();
    makeView();
    finishWithText(QStringLiteral("Result text"));
    ResultCard* card = view->stateArea()->resultCard();
    ASSERT_NE(card, nullptr);
    ActionButton* retry = card->button(QStringLiteral("resultRetry"));
    ActionButton* improve = card->button(QStringLiteral("resultImprove"));
    ActionButton* download = card->button(QStringLiteral("resultDownload"));
    ActionButton* report = card->button(QStringLiteral("resultReport"));
    ActionButton* remove = card->button(QStringLiteral("resultDelete"));
    for (auto* b : {retry, improve, download, report, remove})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    retry->click();
    ASSERT_EQ(retries.size(), 1);
    EXPECT_TRUE(retry->isProcessing());
    EXPECT_FALSE(improve->isEnabled());
    EXPECT_FALSE(report->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(download->isEnabled());
    retry->click(); // busy: nothing more
    EXPECT_EQ(retries.size(), 1);
    pendingWork.takeFirst()();
    EXPECT_FALSE(retry->isProcessing());
    EXPECT_TRUE(improve->isEnabled());

    improve->click();
    EXPECT_EQ(improvements.size(), 1);
    EXPECT_TRUE(improve->isProcessing());
    pendingWork.takeFirst()();

    report->click();
    EXPECT_EQ(reports.size(), 1);

    // The recording disappears: retry and download go grey, report stays.
    const auto item = history->item(vm->currentHistoryItemID());
    ASSERT_TRUE(item && item->audioFileURL);
    QFile::remove(item->audioFileURL->toLocalFile());
    view->refresh();
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_FALSE(download->isEnabled());
    EXPECT_TRUE(report->isEnabled());

    // A status message shows between the text and the actions.
    vm->setStatusMessage(QStringLiteral("Copied"));
    EXPECT_TRUE(card->statusLabel()->isVisibleTo(card));
    clock.advance(2s);
    EXPECT_FALSE(card->statusLabel()->isVisibleTo(card));
}

TEST_F(MainViewResult, OnlyASuccessfulStatusCarriesATick)
{
    installModel();
    makeView();
    finishWithText(QStringLiteral("Result text"));
    ResultCard* card = view->stateArea()->resultCard();
    ASSERT_NE(card, nullptr);
    const auto english = [](const char* key) {
        return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
    };
    struct Row {
        const char* sentence;
        QString status;
        bool ticked;
    };
    const Row rows[] = {
        {"a copied result is ticked", english("copied"), true},
        {"an inserted result is ticked", english("inserted"), true},
        {"a clipboard that refused the text is not", english("copy_failed"), false},
        {"no speech is not a success", english("no_speech_detected"), false},
        {"a failure's own words are not either", QStringLiteral("Network error: 500"), false},
    };
    QLabel* status = card->statusLabel();
    for (const Row& row : rows) {
        vm->setStatusMessage(row.status);
        view->refresh();
        EXPECT_EQ(status->text().startsWith(QStringLiteral("✓")), row.ticked) << row.sentence;
        EXPECT_TRUE(status->text().endsWith(row.status)) << row.sentence;
        // Green says it went through; the rest is in the text's colour.
        status->ensurePolished();
        EXPECT_EQ(status->palette().color(QPalette::WindowText) == Palette::green(), row.ticked) << row.sentence;
    }

    // A run with no place to break (an address in a failure's words) gives
    // way in its middle rather than widen the window; the tooltip has it all.
    const QString address = QStringLiteral("https://proxy.example/") + QStringLiteral("a").repeated(300);
    const QString failure = QStringLiteral("Network error at ") + address + QStringLiteral(", try again.");
    vm->setStatusMessage(failure);
    view->refresh();
    EXPECT_FALSE(status->text().contains(address));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Network error at https://proxy.example/")));
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(", try again.")));
    EXPECT_EQ(status->toolTip(), plainToolTip(failure));
    EXPECT_LE(view->minimumSizeHint().width(), ContentView::kMaximumWidth);
}

TEST_F(MainViewResult, DeletingTheShownResultAsksFirstAndReturnsToIdle)
{
    installModel();
    makeView();
    finishWithText(QStringLiteral("Delete me"));
    ResultCard* card = view->stateArea()->resultCard();
    card->button(QStringLiteral("resultDelete"))->click();
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations.first().title, text("confirm_delete_history_item_title"));
    const QUuid id = *vm->currentHistoryItemID();
    EXPECT_EQ(view->pendingDeleteCurrentResultID(), id);
    confirmations.takeFirst().onCancel();
    EXPECT_FALSE(view->pendingDeleteCurrentResultID().has_value());
    EXPECT_TRUE(history->item(id).has_value());

    view->stateArea()->resultCard()->button(QStringLiteral("resultDelete"))->click();
    confirmations.takeFirst().onConfirm();
    EXPECT_FALSE(history->item(id).has_value());
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_FALSE(view->pendingDeleteCurrentResultID().has_value());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(MainViewResult, DownloadFromTheResultCardWritesTheRecordingUnderADatedName)
{
    installModel();
    makeView();
    finishWithText(QStringLiteral("Keep the audio"));
    const auto item = history->item(vm->currentHistoryItemID());
    ASSERT_TRUE(item.has_value());
    saveTarget = folder.filePath(QStringLiteral("saved.wav"));
    view->stateArea()->resultCard()->button(QStringLiteral("resultDownload"))->click();
    ASSERT_EQ(suggestedNames.size(), 1);
    EXPECT_EQ(suggestedNames.first(),
              QStringLiteral("Quorvellantis-")
                  + item->createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"))
                  + QStringLiteral(".wav"));
    QFile saved(saveTarget);
    QFile original(item->audioFileURL->toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), original.readAll());
    EXPECT_TRUE(fileErrors.isEmpty());
}

TEST_F(MainViewResult, TheHistoryButtonOpensAFreshListAndARecordingClosesItWithTheOtherWindows)
{
    installModel();
    makeView();
    view->show();
    finishWithText(QStringLiteral("One"));
    view->optionsBar()->historyButton()->click();
    ASSERT_TRUE(view->showHistory());
    ASSERT_NE(view->historyView(), nullptr);
    view->historyView()->setHistoryWidth(700);
    view->setShowHistory(false);
    view->setShowHistory(true);
    EXPECT_EQ(view->historyView()->historyWidth(), 510);

    view->openHelpWindow();
    ASSERT_TRUE(view->showHelp());
    const int feedbackClosedBefore = feedbackClosed;
    startRecording();
    EXPECT_FALSE(view->showHistory());
    EXPECT_FALSE(view->showHelp());
    EXPECT_FALSE(openWindows.contains(AppWindow::help));
    EXPECT_EQ(feedbackClosed, feedbackClosedBefore + 1);
    // While recording the history button does nothing.
    view->optionsBar()->historyButton()->click();
    EXPECT_FALSE(view->showHistory());
}

TEST_F(MainViewResult, AReportFromTheHistoryClosesThePopupFirst)
{
    installModel();
    makeView();
    view->show();
    finishWithText(QStringLiteral("Report me"));
    view->setShowHistory(true);
    TranscriptionHistoryView* list = view->historyView();
    ASSERT_NE(list, nullptr);
    QWidget* row = list->rowFor(history->items().first().id);
    ASSERT_NE(row, nullptr);
    auto* report = row->findChild<ActionButton*>(QStringLiteral("historyReport"));
    bool closedBeforeReport = false;
    windowHost.onReport = [&](const TranscriptionHistoryItem&) { closedBeforeReport = !view->showHistory(); };
    report->click();
    EXPECT_TRUE(closedBeforeReport);
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(MainViewResult, TheHistoryListsRequestsReachTheClipboardAndTheReworkAndOutliveThePopup)
{
    installModel();
    makeView();
    view->show();
    finishWithText(QStringLiteral("Older"));
    finishWithText(QStringLiteral("Newer"));
    const TranscriptionHistoryItem newer = history->items().at(0);
    const TranscriptionHistoryItem older = history->items().at(1);
    view->setShowHistory(true);
    const QPointer<TranscriptionHistoryView> list = view->historyView();
    ASSERT_NE(list, nullptr);
    const auto button = [&](const QUuid& id, const char* name) {
        QWidget* row = view->historyView()->rowFor(id);
        return row ? row->findChild<ActionButton*>(QString::fromLatin1(name)) : nullptr;
    };

    // A click on a card's text copies it as stored.
    clipboard.external(QStringLiteral("something else"));
    view->historyView()->rowFor(older.id)->findChild<QAbstractButton*>(QStringLiteral("historyText"))->click();
    ASSERT_NE(clipboard.mimeData(), nullptr);
    EXPECT_EQ(clipboard.mimeData()->text(), QStringLiteral("Older"));

    // A retry goes to the rework and keeps its card busy until it is done.
    button(older.id, "historyRetry")->click();
    EXPECT_EQ(retries, QList<QUuid>{older.id});
    EXPECT_TRUE(button(older.id, "historyRetry")->isProcessing());
    pendingWork.takeFirst()();
    EXPECT_FALSE(button(older.id, "historyRetry")->isProcessing());

    // An improvement still running when the popup closes ends on no list;
    // the next list starts with no busy card.
    button(newer.id, "historyImprove")->click();
    EXPECT_EQ(improvements, QList<QUuid>{newer.id});
    view->setShowHistory(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(list.isNull()) << "the closed popup took its list with it";
    pendingWork.takeFirst()();
    view->setShowHistory(true);
    ASSERT_NE(view->historyView(), nullptr);
    EXPECT_TRUE(view->historyView()->improvingItemIDs().isEmpty());
    EXPECT_TRUE(button(newer.id, "historyImprove")->isEnabled());
}
