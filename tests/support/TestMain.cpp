// SPDX-License-Identifier: MIT
// main() of the GoogleTest programs: a Qt application object first, so tests
// can use the event loop, timers, sockets and (with QRV_TEST_APP=gui) widgets.
#include <QApplication>
#include <QCoreApplication>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (qgetenv("QRV_TEST_APP") == "gui")
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvellantis"));
    return RUN_ALL_TESTS();
}
