// SPDX-License-Identifier: MIT
#include "platform/Clipboard.h"

#include <QMimeData>

namespace qrv {

void Clipboard::readContent(std::chrono::milliseconds, QObject*, std::function<void(std::unique_ptr<QMimeData>)> done)
{
    auto copy = std::make_unique<QMimeData>();
    if (const QMimeData* data = mimeData()) {
        for (const QString& format : data->formats()) {
            const QByteArray bytes = data->data(format);
            if (!bytes.isNull())
                copy->setData(format, bytes);
        }
    }
    done(std::move(copy));
}

} // namespace qrv
