// SPDX-License-Identifier: MIT
#include "widgets/SymbolIcon.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace qrv {

QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    // Rows of long lists ask for the same few symbols again and again: each
    // is drawn from its file once per colour, size and pixel ratio.
    const QString key =
        QStringLiteral("qrv.symbol/%1/%2/%3/%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    pixmap = QPixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QString path = QStringLiteral(":/icons/mainview/%1.svg").arg(name);
    if (!QFile::exists(path))
        path = QStringLiteral(":/icons/setup/%1.svg").arg(name);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (QFile::exists(path)) {
        QSvgRenderer renderer(path);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    } else {
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull())
            painter.drawPixmap(0, 0, themed.pixmap(pixels, pixels));
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& color, int size)
{
    QIcon icon;
    icon.addPixmap(symbolPixmap(name, color, size, 1.0));
    icon.addPixmap(symbolPixmap(name, color, size, 2.0));
    return icon;
}

} // namespace qrv
