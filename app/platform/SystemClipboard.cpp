// SPDX-License-Identifier: MIT
#include "platform/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qrv {

namespace {

QClipboard* systemClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

bool SystemClipboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || !data)
        return false;
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);
    // On X11 the write takes only when the server made us the selection's
    // owner; QClipboard does not report a refusal by itself.
    return clipboard->ownsClipboard();
}

const QMimeData* SystemClipboard::mimeData() const
{
    QClipboard* clipboard = systemClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace qrv
