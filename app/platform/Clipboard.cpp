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

bool Clipboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    if (data) {
        // A watcher may add or drop watchers while it is told.
        m_writeWatchers.removeIf([](const auto& watcher) { return !watcher.first; });
        const auto watchers = m_writeWatchers;
        for (const auto& [context, writing] : watchers)
            if (context)
                writing(*data);
    }
    return writeContent(std::move(data));
}

void Clipboard::watchWrites(QObject* context, std::function<void(const QMimeData& data)> writing)
{
    m_writeWatchers.append({QPointer<QObject>(context), std::move(writing)});
}

std::shared_ptr<ClipboardRead> Clipboard::readContent(QObject*, std::function<void(ClipboardCopy)> done)
{
    done(ClipboardCopy{copyOfMimeData(mimeData()), {}});
    return std::make_shared<ClipboardRead>();
}

} // namespace qrv
