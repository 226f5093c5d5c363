// SPDX-License-Identifier: MIT
// Every window the app places itself stays inside the available area of its
// screen. Runs on a small virtual screen, once for each corner the tray can
// sit in (see CMakeLists.txt): the toast under (or over) the tray icon, the
// main window hanging from the icon, and the history popup opened from a
// button in each corner of the screen.
#include "core/AppSettings.h"
#include "history/TranscriptionHistoryStore.h"
#include "shell/ToastPresenter.h"
#include "shell/TrayPopup.h"
#include "shell/mainview/HistoryPopup.h"
#include "support/FakeWindowDesktops.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

std::string describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

class ScreenEdges : public ::testing::Test {
protected:
    ScreenEdges()
    {
        icon.setIcon(QIcon(QPixmap(16, 16)));
        icon.show();
    }

    bool iconEmbedded()
    {
        return waitUntil([&] { return !icon.geometry().isEmpty(); });
    }

    QSystemTrayIcon icon;
    test::ManualClock clock;
};

TEST_F(ScreenEdges, theToastStaysOnScreenBesideTheTrayIcon)
{
    ASSERT_TRUE(iconEmbedded()) << "the tray host did not embed the icon";
    ToastPresenter presenter(clock);
    presenter.setAnchorButton(&icon);
    presenter.show(QStringLiteral("A message"));
    QWidget* panel = presenter.currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    const QRect frame = panel->frameGeometry();
    const QRect anchor = icon.geometry();
    EXPECT_TRUE(availableArea().contains(frame)) << describe(frame) << " in " << describe(availableArea());
    // Next to the icon: 8 px under it, or 8 px over it for a tray at the bottom.
    EXPECT_TRUE(frame.top() == anchor.bottom() + 1 + 8 || frame.bottom() + 1 + 8 == anchor.top())
        << describe(frame) << " by " << describe(anchor);
}

TEST_F(ScreenEdges, theMainWindowHangsFromTheTrayIconInsideTheScreen)
{
    ASSERT_TRUE(iconEmbedded()) << "the tray host did not embed the icon";
    auto* content = new QWidget;
    TrayPopup popup(content, std::make_unique<test::FakeWindowDesktops>());
    popup.showRelativeTo(icon.geometry(), false);
    ASSERT_TRUE(waitUntil([&] { return popup.isVisible(); }));
    EXPECT_TRUE(availableArea().contains(popup.frameGeometry()))
        << describe(popup.frameGeometry()) << " in " << describe(availableArea());
}

TEST_F(ScreenEdges, theHistoryPopupOpensInsideTheScreenFromAButtonInEachCorner)
{
    AppSettingsEnvironment environment;
    AppSettings settings(std::move(environment));
    TranscriptionHistoryStore history(QStringLiteral("screenEdgesHistory"));
    const QRect area = availableArea();
    struct Corner {
        const char* name;
        QPoint at;
    };
    const QSize buttonSize(80, 28);
    const Corner corners[] = {
        {"top left", area.topLeft()},
        {"top right", QPoint(area.right() + 1 - buttonSize.width(), area.top())},
        {"bottom left", QPoint(area.left(), area.bottom() + 1 - buttonSize.height())},
        {"bottom right", QPoint(area.right() + 1 - buttonSize.width(), area.bottom() + 1 - buttonSize.height())},
    };
    for (const Corner& corner : corners) {
        SCOPED_TRACE(corner.name);
        QWidget host(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        host.setGeometry(QRect(corner.at, buttonSize));
        auto* button = new QPushButton(QStringLiteral("History"), &host);
        button->setGeometry(host.rect());
        host.show();
        ASSERT_TRUE(waitUntil([&] { return host.isVisible() && button->mapToGlobal(QPoint(0, 0)) == corner.at; }))
            << "the window manager did not place the button";

        HistoryPopup popup(&host);
        popup.open({.store = history, .settings = settings}, button);
        QWidget* window = popup.view() ? popup.view()->window() : nullptr;
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << describe(window->frameGeometry()) << " in " << describe(area);
        popup.close();
    }
}

} // namespace
