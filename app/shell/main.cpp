// SPDX-License-Identifier: MIT
// Program entry of the tray app.
#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvellantis"));
    QApplication::setQuitOnLastWindowClosed(false);

    QSystemTrayIcon tray(QIcon::fromTheme(QStringLiteral("audio-input-microphone")));
    tray.setToolTip(QStringLiteral("Quorvellantis"));
    tray.show();
    return app.exec();
}
