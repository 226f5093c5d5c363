// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

typedef struct _XDisplay Display;

namespace qrv::x11 {

// The 32-bit items (windows, atoms, cardinals) of a window property of the
// given type; empty when the property is absent or of another format.
// `window`, `property` and `type` are X11 ids (Window, Atom).
QList<unsigned long> propertyItems(Display* display, unsigned long window, unsigned long property, unsigned long type);

} // namespace qrv::x11
