// SPDX-License-Identifier: MIT
#include "shell/ToastPresenter.h"

#include "core/Localizer.h"
#include "shell/ToastPanel.h"
#include "support/ManualClock.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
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

TEST(ToastPresenter, MessagesFollowEachOtherForTwoSecondsEachTheNewestWaitingFirst)
{
    test::ManualClock clock;
    ToastPresenter presenter(clock);
    presenter.show(QStringLiteral("one"));
    presenter.show(QStringLiteral("two"));
    presenter.show(QStringLiteral("three"));

    EXPECT_EQ(shownText(presenter), QStringLiteral("one"));
    // Only the waiting messages are queued, never the one on screen; the
    // newest waits only for the one on screen.
    EXPECT_EQ(presenter.queue(), (QStringList{"three", "two"}));
    clock.advance(1999ms);
    EXPECT_EQ(shownText(presenter), QStringLiteral("one"));
    clock.advance(1ms);
    EXPECT_EQ(shownText(presenter), QStringLiteral("three"));
    clock.advance(2s);
    EXPECT_EQ(shownText(presenter), QStringLiteral("two"));
    EXPECT_TRUE(presenter.queue().isEmpty());
    clock.advance(2s); // 6 s after the first
    EXPECT_EQ(presenter.currentPanel(), nullptr);
    EXPECT_FALSE(presenter.isPresenting());

    // The same text said twice while it is shown is shown once.
    presenter.show(QStringLiteral("again"));
    presenter.show(QStringLiteral("again"));
    EXPECT_TRUE(presenter.queue().isEmpty());
}

TEST(ToastPresenter, RepeatedMessagesNeverPileUpAndTheNewestIsNextAfterTheOneOnScreen)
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

    // Many different messages: the newest waits only for the one on screen;
    // older waiting ones give way beyond the few that are kept.
    presenter.show(QStringLiteral("on screen"));
    for (int i = 1; i <= 10; ++i)
        presenter.show(QStringLiteral("message %1").arg(i));
    EXPECT_EQ(shownText(presenter), QStringLiteral("on screen"));
    EXPECT_EQ(presenter.queue(), (QStringList{"message 10", "message 9", "message 8"}));
    clock.advance(2s);
    EXPECT_EQ(shownText(presenter), QStringLiteral("message 10"));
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
    focused.setWindowTitle(QStringLiteral("the user's window"));
    focused.show();
    focused.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &focused; }));

    // The missing-key notice in Russian, the longest of the notices a
    // refused hotkey press shows.
    const QString message = localizedString(QStringLiteral("openai_key_required"), InterfaceLanguage::russian);
    ASSERT_GT(message.size(), 60);
    presenter.show(message);
    presenter.show(QStringLiteral("next"));
    auto* panel = qobject_cast<ToastPanel*>(presenter.currentPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->shownText(), message) << "nothing cut";
    auto* label = panel->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "every line fits the panel";
    EXPECT_GT(panel->height(), ToastPresenter::kHeight) << "more than one line";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(panel->geometry()));
    panel->grab().save(test::artifactsDir(QStringLiteral("toasts")) + QStringLiteral("/missing-key-ru.png"));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &focused);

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
