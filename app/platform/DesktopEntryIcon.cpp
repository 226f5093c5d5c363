// SPDX-License-Identifier: MIT
#include "platform/DesktopEntryIcon.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

namespace qrv {

QString desktopEntryValue(const QString& appId, const QByteArray& key)
{
    if (appId.isEmpty())
        return {};
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                appId + QStringLiteral(".desktop"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix = key + '=';
    bool inEntry = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    }
    return {};
}

QImage desktopEntryIcon(const QString& appId, int size)
{
    if (appId.isEmpty())
        return {};
    const QString icon = desktopEntryValue(appId, "Icon");
    if (icon.isEmpty())
        return {};
    if (QFileInfo(icon).isAbsolute()) {
        QIcon file(icon);
        return file.isNull() ? QImage() : file.pixmap(size, size).toImage();
    }
    const QIcon themed = QIcon::fromTheme(icon);
    if (!themed.isNull())
        return themed.pixmap(size, size).toImage();
    for (const char* suffix : {".png", ".svg", ".xpm"}) {
        const QString pixmap = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                      QStringLiteral("pixmaps/") + icon + QString::fromLatin1(suffix));
        if (!pixmap.isEmpty())
            return QIcon(pixmap).pixmap(size, size).toImage();
    }
    return {};
}

} // namespace qrv
