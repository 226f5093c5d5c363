// SPDX-License-Identifier: MIT
// The X11 layer against a real X server: the paste shortcut reaches another
// application's focused field, the frontmost application is found and brought
// back, our own windows go onto every desktop, and the input capabilities are
// read from the server.
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11InputCapabilities.h"
#include "platform/x11/X11PasteInjector.h"
#include "platform/x11/X11Properties.h"
#include "platform/x11/X11WindowDesktops.h"
#include "support/PasteTarget.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

int xdotool(const QStringList& args, QByteArray* out = nullptr)
{
    return qrv::test::runProgram(QStringLiteral("xdotool"), args, out);
}

} // namespace

TEST(X11Paste, TheShortcutPastesIntoAnotherApplicationEvenWhileAModifierIsHeld)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    QApplication::clipboard()->setText(QStringLiteral("текст from the clipboard"));

    // The user still holds Alt (a hotkey just ended the dictation): Ctrl+Alt+V
    // would not paste, so the injector releases it first.
    ASSERT_EQ(xdotool({"keydown", "Alt_L"}), 0);
    X11PasteInjector injector;
    ASSERT_TRUE(injector.canInject());
    ASSERT_TRUE(injector.postPaste());
    EXPECT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("текст from the clipboard"); }))
        << target.text().toStdString();
}

TEST(X11Paste, TheShortcutMeantForOneWindowIsSentOnlyWhileTheKeyboardFocusIsInIt)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    test::PasteTarget other; // takes the focus as it opens
    ASSERT_TRUE(other.waitUntilActive());
    QApplication::clipboard()->setText(QStringLiteral("for the first window"));

    X11PasteInjector injector;
    EXPECT_EQ(injector.postPasteInto(target.windowId()), PasteKeystroke::focusElsewhere);
    // Asked for the window with the focus, it pastes there.
    EXPECT_EQ(injector.postPasteInto(other.windowId()), PasteKeystroke::sent);
    EXPECT_TRUE(waitUntil([&] { return !other.text().isEmpty(); }));
    EXPECT_EQ(other.text(), QStringLiteral("for the first window"));
    EXPECT_EQ(target.text(), QString());
}

TEST(X11Paste, NoDisplayMeansNoInjection)
{
    X11PasteInjector injector(QStringLiteral(":9999"));
    EXPECT_FALSE(injector.canInject());
    EXPECT_FALSE(injector.postPaste());
    EXPECT_EQ(injector.postPasteInto(1), PasteKeystroke::unavailable);
}

TEST(X11Windows, TheFrontmostApplicationIsRememberedWhileOurOwnWindowIsActiveAndCanBeBroughtBack)
{
    X11ActiveWindowTracker tracker;
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());

    auto front = tracker.frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, target.pid());
    EXPECT_EQ(front->windowId, target.windowId());
    EXPECT_FALSE(front->appId.isEmpty());
    EXPECT_TRUE(tracker.isRunning(*front));

    // One of our own windows becomes active: the target is still "frontmost".
    QWidget own;
    own.setWindowTitle(QStringLiteral("qrv-own-window"));
    own.resize(200, 100);
    own.show();
    own.activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        QByteArray out;
        xdotool({"getactivewindow"}, &out);
        return out.trimmed().toULongLong() == own.winId();
    }));
    auto whileOwnIsActive = tracker.frontmostApplication();
    ASSERT_TRUE(whileOwnIsActive.has_value());
    EXPECT_EQ(whileOwnIsActive->windowId, target.windowId());
    EXPECT_FALSE(tracker.isActive(*whileOwnIsActive)); // but it is not the active window

    // Reactivation by _NET_ACTIVE_WINDOW. The window manager may still be
    // busy with our own window's activation and drop an early request, as it
    // would a user's click: ask again until the target is in front.
    ASSERT_TRUE(tracker.activate(*whileOwnIsActive));
    EXPECT_TRUE(waitUntil([&] {
        QByteArray out;
        xdotool({"getactivewindow"}, &out);
        if (out.trimmed().toULongLong() == target.windowId())
            return true;
        tracker.activate(*whileOwnIsActive);
        return false;
    }));
    EXPECT_TRUE(tracker.isActive(*whileOwnIsActive));

    // A target that has quit is not running and is not activated.
    target.kill();
    EXPECT_TRUE(waitUntil([&] { return !tracker.isRunning(*front); }));
    EXPECT_FALSE(tracker.activate(*front));
}

TEST(X11Windows, AWindowAskedOntoEveryDesktopIsThereWhetherItWasAlreadyShownOrNot)
{
    X11Connection connection;
    ASSERT_TRUE(connection.isOpen());
    const auto desktopOf = [&](const QWidget& window) {
        return x11::propertyItems(connection.display(), window.winId(), connection.atom("_NET_WM_DESKTOP"),
                                  connection.atom("CARDINAL"));
    };
    const QList<unsigned long> allDesktops{0xFFFFFFFFUL};
    X11WindowDesktops desktops;

    // Shown first: the window manager moves it when asked.
    QWidget shown;
    shown.resize(200, 100);
    shown.show();
    ASSERT_TRUE(waitUntil([&] { return !desktopOf(shown).isEmpty(); })) << "the window manager placed it";
    EXPECT_NE(desktopOf(shown), allDesktops);
    ASSERT_TRUE(desktops.showOnAllDesktops(shown.winId()));
    EXPECT_TRUE(waitUntil([&] { return desktopOf(shown) == allDesktops; }));

    // Asked before it is mapped: the window manager keeps the wish on mapping.
    QWidget later;
    later.resize(200, 100);
    ASSERT_TRUE(desktops.showOnAllDesktops(later.winId()));
    EXPECT_EQ(desktopOf(later), allDesktops);
    later.show();
    ASSERT_TRUE(waitUntil([&] { return later.windowHandle() && later.windowHandle()->isExposed(); }));
    EXPECT_EQ(desktopOf(later), allDesktops);

    // Nothing to ask: no window, or no display.
    EXPECT_FALSE(desktops.showOnAllDesktops(0));
    EXPECT_FALSE(X11WindowDesktops(QStringLiteral(":9999")).showOnAllDesktops(shown.winId()));
}

TEST(X11Capabilities, TheVirtualServerOffersSyntheticInputAndSessionKeyEvents)
{
    const InputCapabilities onXvfb = probeX11InputCapabilities();
    EXPECT_TRUE(onXvfb.canInjectInput);
    EXPECT_TRUE(onXvfb.canObserveKeys);
    EXPECT_EQ(onXvfb.session, InputSession::x11);

    const InputCapabilities noServer = probeX11InputCapabilities(QStringLiteral(":9999"));
    EXPECT_FALSE(noServer.canInjectInput);
    EXPECT_FALSE(noServer.canObserveKeys);
    EXPECT_EQ(noServer.session, InputSession::noDisplay) << "the reason the rows give for the missing keyboard";

    // A Wayland session without X11: nothing is tried, and the session says why.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    const InputCapabilities wayland = probeX11InputCapabilities();
    qputenv("DISPLAY", display);
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(wayland.canInjectInput);
    EXPECT_FALSE(wayland.canObserveKeys);
    EXPECT_EQ(wayland.session, InputSession::waylandOnly);
}
