// SPDX-License-Identifier: MIT
// Pictures of the main window in its four states, with the longest notices
// in its status line, and of the tour, in the three interface languages,
// written under the build tree (artifacts/mainview/) for people to look at;
// each also checks that no text of the window is cut off at its width.
#include "MainViewFixture.h"

#include "history/ui/TranscriptionHistoryView.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

// Every visible text fits the space it was given; a wrapping label limited
// to a few lines on purpose may cut the rest.
void expectNothingClipped(QWidget* root, const std::string& where)
{
    test::expectNothingClipped(root, where, test::HeightLimitedLabels::mayClip);
    for (PillButton* pill : root->findChildren<PillButton*>()) {
        if (pill->isVisibleTo(root)) {
            EXPECT_LE(pill->sizeHint().width(), pill->width()) << where << ": " << pill->look().text.toStdString();
        }
    }
    // The window itself is as wide as its content needs, within 420...620.
    EXPECT_LE(root->minimumSizeHint().width(), 620) << where;
}

class Screenshots : public ::testing::TestWithParam<InterfaceLanguage>, public test::MainViewFixture {
protected:
    Screenshots() { QCursor::setPos(0, 0); } // no hover look in the pictures

    // `settle`: lets everything that waits run first; without it only the
    // window's own widgets are shown and laid out (a start under way must
    // not be answered yet).
    void shoot(const QString& state, bool settle = true)
    {
        if (settle) {
            QCoreApplication::processEvents();
        } else {
            for (QWidget* widget : view->findChildren<QWidget*>())
                QCoreApplication::sendPostedEvents(widget, QEvent::MetaCall);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        const std::string where = (state + QLatin1Char('-') + rawValue(GetParam())).toStdString();
        expectNothingClipped(view.get(), where);
        const QString path = test::artifactsDir(QStringLiteral("mainview"))
                             + QStringLiteral("/%1-%2.png").arg(state, rawValue(GetParam()));
        ASSERT_TRUE(view->grab().save(path)) << path.toStdString();
    }
};

} // namespace

TEST_P(Screenshots, IdleStartingRecordingTranscribingAndResult)
{
    settings->setInterfaceLanguage(GetParam());
    AppPaths::openSettings()->setValue(QStringLiteral("hasSeenMainOnboarding"), true);
    installModel();
    makeView();
    view->setUpdateAvailable(true);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    shoot(QStringLiteral("idle"));

    vm->startRecording();
    ASSERT_TRUE(vm->isStartingRecording());
    shoot(QStringLiteral("starting"), false);
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); }));
    for (int i = 0; i < 6; ++i)
        speak(0.25, 0.15 + 0.12 * i);
    test::waitUntil([&] { return recorder->waveformLevels().last() > 0.2; }, 5s);
    QCoreApplication::processEvents();
    shoot(QStringLiteral("recording"));

    vm->stopRecording();
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isTranscribing(); }));
    shoot(QStringLiteral("transcribing"));

    pendingRecognitions.takeFirst()(TextOutcome::success(
        QStringLiteral("Open the settings file config/app.yaml and raise the retry limit to five, then rerun the "
                       "integration tests.")));
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isResult(); }));
    vm->setStatusMessage(text("copied"));
    shoot(QStringLiteral("result"));
}

// The status line under a result shows the whole of a long notice (the
// take-over of the clipboard, the longest there is), wrapped inside the
// window, which stays within its widest; only what went through is green.
TEST_P(Screenshots, TheStatusLineShowsALongNoticeWhole)
{
    settings->setInterfaceLanguage(GetParam());
    AppPaths::openSettings()->setValue(QStringLiteral("hasSeenMainOnboarding"), true);
    installModel();
    makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    ASSERT_NO_FATAL_FAILURE(finishWithText(QStringLiteral("Raise the retry limit to five.")));
    ASSERT_TRUE(vm->state().isResult());
    auto* status = view->findChild<QLabel*>(QStringLiteral("resultStatus"));
    ASSERT_NE(status, nullptr);
    for (const char* key : {"paste_taken_over", "clipboard_insertion_not_answered", "target_not_active_copied"}) {
        SCOPED_TRACE(key);
        vm->setStatusMessage(text(key));
        ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("status-%1").arg(QLatin1String(key))));
        EXPECT_TRUE(status->isVisibleTo(view.get()));
        EXPECT_EQ(status->text(), text(key)) << "the whole notice, nothing cut";
        EXPECT_LE(status->heightForWidth(status->width()), status->height() + 1) << "every line of it shows";
        EXPECT_LE(view->minimumSizeHint().width(), ContentView::kMaximumWidth);
        EXPECT_NE(status->palette().color(QPalette::WindowText), Palette::green()) << "a note is not a success";
    }
    vm->setStatusMessage(text("inserted"));
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("✓ ") + text("inserted"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), Palette::green());
}

TEST_P(Screenshots, EngineNotReadyAndTheTour)
{
    settings->setInterfaceLanguage(GetParam());
    settings->setTranscriptionEngine(TranscriptionEngine::openai);
    capabilities = {true, false};
    permissions->refresh();
    AppPaths::openSettings()->setValue(QStringLiteral("hasSeenPermissionsOnboarding"), true);
    makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    shoot(QStringLiteral("engine-not-ready"));
    settings->setTranscriptionEngine(TranscriptionEngine::local);
    installModel();
    clock.advance(450ms);
    ASSERT_TRUE(view->mainOnboardingStepIndex().has_value());
    shoot(QStringLiteral("tour-step1"));
    view->showNextOnboardingStep();
    view->showNextOnboardingStep();
    shoot(QStringLiteral("tour-step3"));
    for (int i = 0; i < 7; ++i)
        view->showNextOnboardingStep();
    shoot(QStringLiteral("tour-last"));
}

TEST_P(Screenshots, HistoryList)
{
    settings->setInterfaceLanguage(GetParam());
    settings->setTranscriptionHistoryLimit(5);
    history->add(QStringLiteral("raw"), QStringLiteral("A short dictation"), RecognitionLanguage::english, std::nullopt,
                 {}, 5);
    history->add(QString(), QString(), RecognitionLanguage::russian, std::nullopt, {}, 5);
    history->add(QStringLiteral("raw"),
                 QStringLiteral("A longer dictation that wraps over several lines of the card so that the layout "
                                "of the text next to the five buttons can be seen, with a path src/main.cpp."),
                 RecognitionLanguage::english, std::nullopt, {}, 5);
    TranscriptionHistoryView list(
        {.store = *history,
         .settings = *settings,
         .runAfter = [this](std::chrono::milliseconds d, QObject* c, std::function<void()> w) {
             clock.runAfter(d, c, std::move(w));
         }});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, qrv::test::kWindowWaitMs));
    list.copyItem(history->items().first());
    QCoreApplication::processEvents();
    const QString path = test::artifactsDir(QStringLiteral("mainview"))
                         + QStringLiteral("/history-%1.png").arg(rawValue(GetParam()));
    ASSERT_TRUE(list.grab().save(path));
    expectNothingClipped(&list, "history");
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots,
                         ::testing::Values(InterfaceLanguage::english, InterfaceLanguage::russian,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
