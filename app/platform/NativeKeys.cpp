// SPDX-License-Identifier: MIT
#include "platform/NativeKeys.h"

#include "platform/x11/X11KeyCodes.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace qrv::nativekeys {

std::optional<qint64> keyCodeForNativeKey(quint32 nativeVirtualKey, quint32 nativeScanCode)
{
    if (nativeVirtualKey != 0) {
        if (const std::optional<qint64> code = x11keys::keyCodeForKeysym(nativeVirtualKey))
            return code;
    }
    return x11keys::keyCodeForPositionalKeycode(nativeScanCode);
}

QString keyName(qint64 keyCode)
{
    const unsigned long keysym = x11keys::keysymForKeyCode(keyCode);
    if (keysym == NoSymbol)
        return {};
    // Printable Latin keys are named by what they type.
    if (keysym > XK_space && keysym <= XK_asciitilde)
        return QString(QChar(char16_t(keysym))).toUpper();
    const char* name = XKeysymToString(keysym);
    if (!name)
        return {};
    QString result = QString::fromLatin1(name);
    if (result.startsWith(QLatin1String("KP_")))
        result = QStringLiteral("Keypad ") + result.mid(3);
    else if (result == QLatin1String("Prior"))
        result = QStringLiteral("Page Up");
    else if (result == QLatin1String("Next"))
        result = QStringLiteral("Page Down");
    if (!result.isEmpty())
        result[0] = result[0].toUpper();
    return result;
}

} // namespace qrv::nativekeys
