// SPDX-License-Identifier: MIT
// A Qt application that has copied something and owns the clipboard, as a
// screenshot tool, a browser or a file manager after Copy:
//   qrv-clipboard-owner image WIDTH HEIGHT SEED   a photo-like picture
//   qrv-clipboard-owner html TEXT HTML            a text with its HTML
//   qrv-clipboard-owner files URI...              a list of files
// Qt offers the content in every encoding it knows (about fifteen for a
// picture) and encodes it only when another application asks. Prints
// "owner" once the clipboard is its own, and runs until killed.
#include "support/ClipboardOwners.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    auto* data = new QMimeData;
    if (args[0] == QLatin1String("image") && args.size() == 4) {
        data->setImageData(qrv::test::photoLikeImage(args[1].toInt(), args[2].toInt(), args[3].toUInt()));
    } else if (args[0] == QLatin1String("html") && args.size() == 3) {
        data->setText(args[1]);
        data->setHtml(args[2]);
    } else if (args[0] == QLatin1String("files") && args.size() >= 2) {
        QList<QUrl> urls;
        QByteArray gnome = "copy";
        for (const QString& uri : args.mid(1)) {
            urls << QUrl(uri);
            gnome += '\n' + uri.toUtf8();
        }
        data->setUrls(urls);
        data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    } else {
        return 2;
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QTimer::singleShot(0, [] {
        if (!QGuiApplication::clipboard()->ownsClipboard())
            QCoreApplication::exit(1);
        std::printf("owner\n");
        std::fflush(stdout);
    });
    return app.exec();
}
