// SPDX-License-Identifier: MIT
#pragma once

// Checks shared by the tests that show notices on a real X server with a
// window manager. Header-only: only tests that link the shell include it.

#include "shell/ToastPanel.h"
#include "shell/ToastPresenter.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"
#include "widgets/ForeignName.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qrv::test {

// Whether the X server sends the keyboard to `window`.
inline bool holdsTheKeyboardFocus(const QWidget& window)
{
    QByteArray focus;
    if (runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &focus) != 0)
        return false;
    return focus.trimmed().toULongLong() == quint64(window.winId());
}

// Shows `window` as the application the user works in: active in this
// program and holding the X server's keyboard focus.
inline void showAsTheUsersWindow(QWidget& window)
{
    window.setWindowTitle(QStringLiteral("the user's window"));
    window.resize(320, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window && holdsTheKeyboardFocus(window); }))
        << "the user's window never got the focus";
}

// The toast `presenter` shows now, checked as the user sees it: `message`
// whole, every line inside the panel, the panel on the screen and nothing
// in it clipped. Its picture is written to artifacts/toasts/`picture`.png.
// Null, with a failure, when no toast shows.
inline ToastPanel* expectToastShownWhole(const ToastPresenter& presenter, const QString& message,
                                         const QString& picture)
{
    auto* panel = qobject_cast<ToastPanel*>(presenter.currentPanel());
    EXPECT_NE(panel, nullptr) << "no toast on screen";
    if (!panel)
        return nullptr;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(panel, kWindowWaitMs)) << "the toast never came on screen";
    const auto* label = panel->findChild<QLabel*>();
    EXPECT_NE(label, nullptr);
    if (label) {
        // Whole, but for a name with no place to break that is wider than a
        // line (a device's path), which gives way in its middle.
        EXPECT_EQ(panel->shownText(), withLongRunsElided(message, label->fontMetrics(), label->width()))
            << "nothing cut";
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "every line fits the panel";
    }
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(panel->geometry()));
    expectNothingClipped(panel, picture.toStdString());
    EXPECT_TRUE(panel->grab().save(artifactsDir(QStringLiteral("toasts")) + QLatin1Char('/') + picture
                                   + QStringLiteral(".png")));
    return panel;
}

// That the toast on screen took no focus from `focused`, the window the user
// is in. Decided on the X server's state, not on a turn of the event loop:
// the toast is mapped and is an override-redirect window, which the window
// manager neither manages nor focuses; and for a while after it appeared
// (time for a window manager or a focus request to act) both the X server's
// keyboard focus and this program's active window stay with `focused`.
inline void expectToastTookNoFocus(ToastPanel* toast, QWidget& focused)
{
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toast, kWindowWaitMs));
    QByteArray attributes;
    ASSERT_EQ(runProgram(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(toast->winId())},
                         &attributes),
              0);
    EXPECT_TRUE(attributes.contains("Map State: IsViewable")) << attributes.toStdString();
    EXPECT_TRUE(attributes.contains("Override Redirect State: yes"))
        << "the window manager may manage and focus the toast";
    constexpr std::chrono::milliseconds kFocusSettles{500};
    const bool lost = waitUntil(
        [&] { return QApplication::activeWindow() != &focused || !holdsTheKeyboardFocus(focused); }, kFocusSettles);
    EXPECT_FALSE(lost) << "the toast took the focus";
    EXPECT_EQ(QApplication::activeWindow(), &focused);
    EXPECT_TRUE(holdsTheKeyboardFocus(focused)) << "the X server sends the keyboard elsewhere";
}

} // namespace qrv::test
