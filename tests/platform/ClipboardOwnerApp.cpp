// SPDX-License-Identifier: MIT
// A Qt application that has copied something and owns the clipboard, as a
// screenshot tool, a browser or a file manager after Copy:
//   qrv-clipboard-owner image WIDTH HEIGHT SEED   a photo-like picture
//   qrv-clipboard-owner html TEXT HTML            a text with its HTML
//   qrv-clipboard-owner files URI...              a list of files
//   qrv-clipboard-owner slow-image WIDTH HEIGHT SEED ENCODE_MS
//                                      a picture offered as PNG only (with
//                                      a caption text), whose encoding keeps
//                                      the program busy ENCODE_MS for every
//                                      request of it: other requests wait
// Qt offers the content in every encoding it knows (about fifteen for a
// picture) and encodes it only when another application asks. Prints
// "owner" once the clipboard is its own ("image asked" as each request for
// the slow image's data begins), and runs until killed.
#include "support/ClipboardOwners.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <utility>

namespace {

// A picture a busy program encodes on its only thread when asked: every
// other request waits behind it, as with a large screenshot.
class SlowImage final : public QMimeData {
public:
    SlowImage(QImage image, int encodeMs) : m_image(std::move(image)), m_encodeMs(encodeMs)
    {
        setText(QStringLiteral("caption of the picture"));
    }
    QStringList formats() const override { return {QStringLiteral("text/plain"), QStringLiteral("image/png")}; }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (format != QLatin1String("image/png"))
            return QMimeData::retrieveData(format, type);
        std::printf("image asked\n");
        std::fflush(stdout);
        QElapsedTimer busy;
        busy.start();
        QByteArray png;
        while (busy.elapsed() < m_encodeMs) {
            png.clear();
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            m_image.save(&buffer, "PNG", 0);
        }
        return png;
    }

private:
    QImage m_image;
    int m_encodeMs;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    QMimeData* data = nullptr;
    if (args[0] == QLatin1String("slow-image") && args.size() == 5)
        data = new SlowImage(qrv::test::photoLikeImage(args[1].toInt(), args[2].toInt(), args[3].toUInt()),
                             args[4].toInt());
    else
        data = new QMimeData;
    if (args[0] == QLatin1String("slow-image")) {
        if (args.size() != 5)
            return 2;
    } else if (args[0] == QLatin1String("image") && args.size() == 4) {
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
