// SPDX-License-Identifier: MIT
// The main window on an X display with a window manager, next to another
// application that holds the keyboard. However the window was shown before,
// a showing without activation (a recording's) tells the window manager not
// to focus it, so the other application keeps the keys and the paste that
// ends the dictation; and the recording's status level keeps the same X
// window above the others and on every desktop. A window the user works in
// keeps the keyboard through the status level and back.
#include "platform/PlatformFactory.h"
#include "platform/WindowDesktops.h"
#include "shell/TrayPopup.h"
#include "support/PasteTarget.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QByteArray out;
    test::runProgram(program, arguments, &out);
    return QString::fromUtf8(out).trimmed();
}

// The value of a 32-bit property of an X window, or nothing when unset.
std::optional<quint64> cardinal(quint64 window, const QString& name)
{
    const QString line = run(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"), name});
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (!line.startsWith(name) || equals < 0)
        return std::nullopt;
    bool ok = false;
    const quint64 value = line.mid(equals + 1).trimmed().toULongLong(&ok, 0);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// The time the window gave the window manager as its last user action when
// it was mapped; 0 asks not to be focused.
std::optional<quint64> userTime(quint64 window)
{
    QString line = run(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
                        QStringLiteral("_NET_WM_USER_TIME_WINDOW")});
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    if (line.startsWith(QStringLiteral("_NET_WM_USER_TIME_WINDOW")) && hash >= 0)
        window = line.mid(hash + 1).trimmed().toULongLong(nullptr, 0);
    return cardinal(window, QStringLiteral("_NET_WM_USER_TIME"));
}

// The window manager's states of the window (_NET_WM_STATE), as xprop
// names them.
QString netWmState(quint64 window)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
                                         QStringLiteral("_NET_WM_STATE")});
}

// The window manager has taken the window on as a shown client.
bool managed(quint64 window)
{
    return window != 0
           && run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")})
                  .contains(QStringLiteral("Normal"));
}

quint64 focusedWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).toULongLong();
}

void showActiveAndClose(TrayPopup& popup)
{
    popup.showRelativeTo(QRect(), true);
    ASSERT_TRUE(waitUntil([&popup] { return focusedWindow() == popup.nativeWindowId(); }))
        << "the window shown for the user never had the keyboard";
    popup.hide();
}

struct History {
    const char* name;
    std::function<void(TrayPopup&)> before;
};

class PopupBesideAnotherApplication : public ::testing::TestWithParam<History> {};

} // namespace

TEST_P(PopupBesideAnotherApplication, AShowingForARecordingLeavesTheKeyboardWithTheOtherApplication)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    TrayPopup popup(new QWidget, PlatformFactory::createWindowDesktops());
    GetParam().before(popup);
    if (::testing::Test::HasFatalFailure())
        return;

    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(target.windowId())});
    ASSERT_TRUE(waitUntil([&target] { return target.hasFocus(); })) << "the other application has no keyboard";

    // As a recording shows it: without activation, then at the status level
    // (the same X window, kept above the others).
    popup.showRelativeTo(QRect(), false);
    ASSERT_TRUE(waitUntil([&popup] { return managed(popup.nativeWindowId()); })) << "the window was not shown";
    EXPECT_EQ(userTime(popup.nativeWindowId()), std::optional<quint64>(0))
        << "the window asks the window manager for the focus";
    EXPECT_TRUE(target.hasFocus()) << "the window took the keyboard: X focus on " << focusedWindow();
    const quint64 shownWindow = popup.nativeWindowId();

    popup.setLevel(TrayPopup::Level::status);
    popup.orderFrontRegardless();
    const quint64 statusWindow = popup.nativeWindowId();
    EXPECT_EQ(statusWindow, shownWindow) << "the window was made anew";
    ASSERT_TRUE(waitUntil([statusWindow] { return managed(statusWindow); })) << "the window was not shown again";
    EXPECT_TRUE(waitUntil([statusWindow] {
        return netWmState(statusWindow).contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    })) << netWmState(statusWindow).toStdString();
    EXPECT_EQ(userTime(statusWindow), std::optional<quint64>(0)) << "the status-level window asks for the focus";
    EXPECT_TRUE(waitUntil([statusWindow] {
        return cardinal(statusWindow, QStringLiteral("_NET_WM_DESKTOP")) == std::optional<quint64>(0xFFFFFFFFu);
    })) << "the window on screen is not on every desktop";
    EXPECT_TRUE(target.hasFocus()) << "the window took the keyboard: X focus on " << focusedWindow();
    // Qt learns that the keyboard left a window it had shown active a moment
    // after the X focus moved (it first waits for the focus to come back to
    // one of its windows): the window it keeps the same does not stay active.
    EXPECT_TRUE(waitUntil([&popup] { return QApplication::activeWindow() != &popup; }));
    EXPECT_TRUE(target.hasFocus()) << "the window took the keyboard: X focus on " << focusedWindow();
}

INSTANTIATE_TEST_SUITE_P(Histories, PopupBesideAnotherApplication,
                         ::testing::Values(History{"NeverShownBefore", [](TrayPopup&) {}},
                                           History{"ShownActiveAndClosedBefore", showActiveAndClose},
                                           History{"ShownActiveThenForAnEarlierRecordingBefore",
                                                   [](TrayPopup& popup) {
                                                       showActiveAndClose(popup);
                                                       popup.showRelativeTo(QRect(), false);
                                                       popup.setLevel(TrayPopup::Level::status);
                                                       popup.setLevel(TrayPopup::Level::normal);
                                                       popup.hide();
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window the user works in (a dictation started with its button): the
// recording's status level and the return to the normal one leave it on
// screen with the keyboard, so nothing counts as a click elsewhere.
TEST(PopupTheUserWorksIn, KeepsTheKeyboardThroughTheStatusLevelAndBack)
{
    TrayPopup popup(new QWidget, PlatformFactory::createWindowDesktops());
    popup.showRelativeTo(QRect(), true);
    ASSERT_TRUE(waitUntil([&popup] { return focusedWindow() == popup.nativeWindowId() && popup.isActiveWindow(); }))
        << "the window shown for the user never had the keyboard";
    const quint64 window = popup.nativeWindowId();
    popup.setLevel(TrayPopup::Level::status);
    ASSERT_TRUE(waitUntil([window] { return netWmState(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }))
        << netWmState(window).toStdString();
    popup.setLevel(TrayPopup::Level::normal);
    ASSERT_TRUE(waitUntil([window] { return !netWmState(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }))
        << netWmState(window).toStdString();
    EXPECT_EQ(popup.nativeWindowId(), window) << "the window was made anew";
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(focusedWindow(), window) << "the window lost the keyboard";
    EXPECT_TRUE(popup.isActiveWindow());
}
