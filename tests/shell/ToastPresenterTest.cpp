// SPDX-License-Identifier: MIT
#include "shell/ToastPresenter.h"

#include "core/Localizer.h"
#include "shell/ToastPanel.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"
#include "support/ToastChecks.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {
QString shownText(const ToastPresenter& presenter)
{
    auto* panel = qobject_cast<ToastPanel*>(presenter.currentPanel());
    return panel ? panel->message() : QStringLiteral("<none>");
}
} // namespace

TEST(ToastPresenter, MessagesFollowEachOtherForTwoSecondsEachInTheOrderTheyCame)
{
    test::ManualClock clock;
    ToastPresenter presenter(clock);
    presenter.show(QStringLiteral("one"));
    presenter.show(QStringLiteral("two"));
    presenter.show(QStringLiteral("three"));

    EXPECT_EQ(shownText(presenter), QStringLiteral("one"));
    // Only the waiting messages are queued, never the one on screen.
    EXPECT_EQ(presenter.queue(), (QStringList{"two", "three"}));
    clock.advance(1999ms);
    EXPECT_EQ(shownText(presenter), QStringLiteral("one"));
    clock.advance(1ms);
    EXPECT_EQ(shownText(presenter), QStringLiteral("two"));
    clock.advance(2s);
    EXPECT_EQ(shownText(presenter), QStringLiteral("three"));
    EXPECT_TRUE(presenter.queue().isEmpty());
    clock.advance(2s); // 6 s after the first
    EXPECT_EQ(presenter.currentPanel(), nullptr);
    EXPECT_FALSE(presenter.isPresenting());

    // The same text said twice while it is shown is shown once.
    presenter.show(QStringLiteral("again"));
    presenter.show(QStringLiteral("again"));
    EXPECT_TRUE(presenter.queue().isEmpty());
}

struct NoticeOrder {
    const char* name;
    QStringList said; // at one moment, the first goes on screen at once
    QStringList shown;
};

class NoticeOrderRows : public ::testing::TestWithParam<NoticeOrder> {};

TEST_P(NoticeOrderRows, NoticesSaidTogetherAreShownOneAfterAnother)
{
    const NoticeOrder& row = GetParam();
    test::ManualClock clock;
    ToastPresenter presenter(clock);
    for (const QString& message : row.said)
        presenter.show(message);
    EXPECT_LE(presenter.queue().size(), ToastPresenter::kMaxWaiting);
    QStringList shown;
    while (presenter.currentPanel()) {
        shown << shownText(presenter);
        clock.advance(ToastPresenter::displayDuration(shownText(presenter)));
    }
    EXPECT_EQ(shown, row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NoticeOrderRows,
    ::testing::Values(
        NoticeOrder{"distinct_notices_show_in_the_order_they_came", {"a", "b", "c"}, {"a", "b", "c"}},
        NoticeOrder{"equal_notices_merge", {"a", "b", "a", "b", "b"}, {"a", "b"}},
        NoticeOrder{"a_repeat_of_a_waiting_notice_keeps_its_place", {"a", "b", "c", "b"}, {"a", "b", "c"}},
        NoticeOrder{"three_wait_behind_the_one_on_screen", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        NoticeOrder{"the_oldest_waiting_goes_when_a_fourth_arrives", {"a", "b", "c", "d", "e"}, {"a", "c", "d", "e"}},
        NoticeOrder{"many_leave_the_last_three", {"a", "1", "2", "3", "4", "5", "6"}, {"a", "4", "5", "6"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToastPresenter, RepeatedMessagesNeverPileUpAndTheOldestWaitingGivesWay)
{
    test::ManualClock clock;
    ToastPresenter presenter(clock);
    const QString failure = QStringLiteral("OpenAI had a problem on its side. Try again in a minute.");
    const QString refused = QStringLiteral("Dictation does not start in this application.");

    // 200 dictations failing the same way over six minutes, one press every
    // 1.8 s, with another notice now and then.
    for (int press = 0; press < 200; ++press) {
        presenter.show(failure);
        if (press % 10 == 0)
            presenter.show(refused);
        EXPECT_LE(presenter.queue().size(), ToastPresenter::kMaxWaiting);
        EXPECT_EQ(presenter.queue().count(failure) + (shownText(presenter) == failure ? 1 : 0), 1)
            << "the failure is on screen or waiting once, at press " << press;
        clock.advance(1800ms);
    }
    // 15 s after the last failure nothing is on screen any more, and nothing waits.
    clock.advance(15s - 1800ms);
    EXPECT_EQ(presenter.currentPanel(), nullptr);
    EXPECT_TRUE(presenter.queue().isEmpty());

    // A message said again while on screen stays for its whole time from then on.
    presenter.show(QStringLiteral("one"));
    clock.advance(1500ms);
    presenter.show(QStringLiteral("one"));
    clock.advance(1999ms);
    EXPECT_EQ(shownText(presenter), QStringLiteral("one"));
    clock.advance(1ms);
    EXPECT_EQ(presenter.currentPanel(), nullptr);

    // Many different messages: the last few wait in the order they came;
    // older waiting ones give way.
    presenter.show(QStringLiteral("on screen"));
    for (int i = 1; i <= 10; ++i)
        presenter.show(QStringLiteral("message %1").arg(i));
    EXPECT_EQ(shownText(presenter), QStringLiteral("on screen"));
    EXPECT_EQ(presenter.queue(), (QStringList{"message 8", "message 9", "message 10"}));
    clock.advance(2s);
    EXPECT_EQ(shownText(presenter), QStringLiteral("message 8"));
}

TEST(ToastPresenter, WithoutATrayIconTheToastSitsAtTheTopCentreOfThePrimaryScreen)
{
    test::ManualClock clock;
    ToastPresenter presenter(clock);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint origin = presenter.panelOrigin(280, 38);
    EXPECT_EQ(origin.x() + 140, area.center().x() + 1);
    EXPECT_EQ(origin.y(), area.top() + 24);

    presenter.show(QString()); // an empty message still shows its panel
    ASSERT_NE(presenter.currentPanel(), nullptr);
    EXPECT_EQ(presenter.currentPanel()->pos(), origin);
    EXPECT_EQ(presenter.currentPanel()->size(), QSize(280, 38));
}

TEST(ToastPresenter, UnderTheTrayIconTheToastIsCentredEightPixelsBelowItAsFarAsTheScreenAllows)
{
    test::ManualClock clock;
    ToastPresenter presenter(clock);
    QSystemTrayIcon icon;
    icon.setIcon(QIcon(QPixmap(16, 16)));
    icon.show();
    ASSERT_TRUE(waitUntil([&] { return !icon.geometry().isEmpty(); })) << "the tray host did not embed the icon";
    presenter.setAnchorButton(&icon);
    const QRect anchor = icon.geometry();
    const QPoint origin = presenter.panelOrigin(280, 38);
    // Centred under the icon unless that would put part of the panel off
    // the screen: then it ends at the screen's edge.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(origin.x(), std::clamp(anchor.center().x() + 1 - 140, area.left(), area.right() + 1 - 280));
    EXPECT_EQ(origin.y(), anchor.bottom() + 1 + 8);
    EXPECT_TRUE(area.contains(QRect(origin, QSize(280, 38))));

    // The anchor is held weakly: once the icon is gone the screen position is used.
    {
        QSystemTrayIcon gone;
        presenter.setAnchorButton(&gone);
    }
    EXPECT_EQ(presenter.anchorButton(), nullptr);
    EXPECT_EQ(presenter.panelOrigin(280, 38).y(), QGuiApplication::primaryScreen()->availableGeometry().top() + 24);
}

TEST(ToastPresenter, ALongMessageIsShownWholeLongEnoughToReadAndTheToastTakesNoFocus)
{
    test::ManualClock clock;
    ToastPresenter presenter(clock);
    QWidget focused;
    ASSERT_NO_FATAL_FAILURE(test::showAsTheUsersWindow(focused));

    // The missing-key notice in Russian, the longest of the notices a
    // refused hotkey press shows.
    const QString message = localizedString(QStringLiteral("openai_key_required"), InterfaceLanguage::russian);
    ASSERT_GT(message.size(), 60);
    presenter.show(message);
    presenter.show(QStringLiteral("next"));
    ToastPanel* panel = test::expectToastShownWhole(presenter, message, QStringLiteral("missing-key-ru"));
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->height(), ToastPresenter::kHeight) << "more than one line";
    test::expectToastTookNoFocus(panel, focused);

    // Shown for the time it takes to read it: longer than a short message's
    // two seconds, by its length.
    const auto shown = ToastPresenter::displayDuration(message);
    EXPECT_GE(shown, 1000ms + 65ms * message.size());
    EXPECT_EQ(ToastPresenter::displayDuration(QStringLiteral("Copied")), ToastPresenter::kDisplayDuration);
    EXPECT_EQ(ToastPresenter::displayDuration(QString(1000, QLatin1Char('a'))),
              ToastPresenter::kLongestDisplayDuration);
    clock.advance(shown - 1ms);
    EXPECT_EQ(presenter.currentPanel(), panel);
    clock.advance(1ms);
    EXPECT_EQ(shownText(presenter), QStringLiteral("next"));
}
