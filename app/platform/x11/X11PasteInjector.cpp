// SPDX-License-Identifier: MIT
#include "platform/x11/X11PasteInjector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qrv {

X11PasteInjector::X11PasteInjector(const QString& displayName) : m_connection(displayName) {}

bool X11PasteInjector::canInject() const
{
    if (!m_connection.isOpen())
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(m_connection.display(), &eventBase, &errorBase, &major, &minor);
}

bool X11PasteInjector::postPaste()
{
    if (!canInject())
        return false;
    Display* display = m_connection.display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || v == 0)
        return false;

    // Release every modifier the user still holds: the hotkey that ended the
    // dictation may still be down, and Ctrl+Alt+V or Super+V is not a paste.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    if (XModifierKeymap* modifiers = XGetModifierMapping(display)) {
        const int count = 8 * modifiers->max_keypermod;
        for (int i = 0; i < count; ++i) {
            const KeyCode code = modifiers->modifiermap[i];
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))))
                XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
        XFreeModifiermap(modifiers);
    }

    // The window with the focus now gets the keys, and it is the one that
    // will ask us for the clipboard's content.
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus != None && focus != PointerRoot)
        m_lastPasteWindow = focus;
    else
        m_lastPasteWindow.reset();

    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, v, True, CurrentTime);
    XTestFakeKeyEvent(display, v, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    return true;
}

} // namespace qrv
