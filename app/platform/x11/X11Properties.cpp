// SPDX-License-Identifier: MIT
#include "platform/x11/X11Properties.h"

#include <X11/Xlib.h>

namespace qrv::x11 {

QList<unsigned long> propertyItems(Display* display, unsigned long window, unsigned long property, unsigned long type)
{
    QList<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &remaining,
                           &data)
            == Success
        && data) {
        if (format == 32) {
            // Xlib hands 32-bit items over in longs, sign-extended on 64-bit
            // machines: keep the 32 bits the server sent, so a cardinal of
            // 0xFFFFFFFF reads as that and not as 2^64 - 1.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                values.append(items[i] & 0xFFFFFFFFUL);
        }
        XFree(data);
    }
    return values;
}

} // namespace qrv::x11
