// SPDX-License-Identifier: MIT
// The X11 test environment is real: a window maps on Xvfb under a window
// manager, and a tray host is there to embed tray icons.
#include "support/TestUtil.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

TEST(TestServicesX11, AWindowMapsOnTheVirtualDisplayAndIsFoundByName)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty());
    QWidget window;
    window.setWindowTitle(QStringLiteral("qrv-services-probe"));
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(qrv::test::waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));

    QByteArray out;
    const bool found = qrv::test::waitUntil([&] {
        return qrv::test::runProgram(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--name"),
                                      QStringLiteral("qrv-services-probe")},
                                     &out)
               == 0;
    });
    EXPECT_TRUE(found);
    EXPECT_EQ(out.trimmed().toULongLong(), static_cast<qulonglong>(window.winId()));
}
