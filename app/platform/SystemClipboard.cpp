// SPDX-License-Identifier: MIT
#include "platform/SystemClipboard.h"

#include "platform/x11/X11ClipboardOwnership.h"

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

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::unique_ptr<QMimeData> copyOf(const QMimeData& data)
{
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : data.formats())
        copy->setData(format, data.data(format));
    return copy;
}

} // namespace

bool SystemClipboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || !data)
        return false;
    if (!onX11()) {
        // Platforms without an owner notion of their own (the offscreen one)
        // keep the data in the process: then it is ours when it reads back.
        QMimeData* raw = data.release();
        clipboard->setMimeData(raw, QClipboard::Clipboard);
        return clipboard->ownsClipboard() || clipboard->mimeData(QClipboard::Clipboard) == raw;
    }
    // On X11 the claim takes only when the server made us the selection's
    // owner, and QClipboard does not notice a refusal: ask the server. A claim
    // refused for a stale timestamp is made once more with a fresh one.
    clipboard->setMimeData(copyOf(*data).release(), QClipboard::Clipboard);
    if (X11ClipboardOwnership::ownedByUs())
        return true;
    X11ClipboardOwnership::refreshServerTime();
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);
    return X11ClipboardOwnership::ownedByUs();
}

const QMimeData* SystemClipboard::mimeData() const
{
    QClipboard* clipboard = systemClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace qrv
