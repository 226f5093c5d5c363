// SPDX-License-Identifier: MIT
#include "platform/Clipboard.h"

#include <QMimeData>

namespace qrv {

std::unique_ptr<QMimeData> copyOfMimeData(const QMimeData* data)
{
    auto copy = std::make_unique<QMimeData>();
    if (!data)
        return copy;
    for (const QString& format : data->formats()) {
        const QByteArray bytes = data->data(format);
        if (!bytes.isNull())
            copy->setData(format, bytes);
    }
    return copy;
}

std::shared_ptr<ClipboardRead> Clipboard::readContent(QObject*, std::function<void(ClipboardCopy)> done)
{
    done(ClipboardCopy{copyOfMimeData(mimeData()), {}});
    return std::make_shared<ClipboardRead>();
}

} // namespace qrv
