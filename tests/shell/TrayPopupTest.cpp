// SPDX-License-Identifier: MIT
// The main window asks the platform to keep it on every desktop exactly while
// it is at the status level (a recording), and never at the normal level.
#include "shell/TrayPopup.h"

#include "support/FakeWindowDesktops.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

struct PopupWindow {
    PopupWindow()
    {
        auto desktops = std::make_unique<test::FakeWindowDesktops>();
        requests = desktops->requests();
        popup = std::make_unique<TrayPopup>(new QWidget, std::move(desktops));
    }
    std::unique_ptr<TrayPopup> popup;
    std::shared_ptr<QList<quint64>> requests;
};

} // namespace

TEST(TrayPopupDesktops, TheStatusLevelPutsAShownWindowOnEveryDesktopAndBringingItForwardRepeatsThat)
{
    PopupWindow window;
    window.popup->showRelativeTo(QRect(), false);
    EXPECT_TRUE(window.requests->isEmpty()) << "a normal window stays on its own desktop";

    window.popup->setLevel(TrayPopup::Level::status);
    ASSERT_EQ(window.requests->size(), 1);
    EXPECT_EQ(window.requests->first(), window.popup->nativeWindowId());

    window.popup->orderFrontRegardless();
    EXPECT_EQ(window.requests->size(), 2);
}

TEST(TrayPopupDesktops, TheNormalLevelAndAHiddenWindowAskForNothing)
{
    PopupWindow window;
    window.popup->showRelativeTo(QRect(), false);
    window.popup->orderFrontRegardless();
    window.popup->setLevel(TrayPopup::Level::status);
    window.popup->setLevel(TrayPopup::Level::normal);
    window.popup->orderFrontRegardless();
    EXPECT_EQ(window.requests->size(), 1) << "only the switch to the status level asked";

    window.popup->hide();
    window.popup->setLevel(TrayPopup::Level::status);
    const qsizetype afterSwitch = window.requests->size();
    window.popup->orderFrontRegardless();
    EXPECT_EQ(window.requests->size(), afterSwitch) << "a hidden window is not brought forward";
}
