// SPDX-License-Identifier: MIT
#include "platform/x11/X11PasteInjector.h"

#include <QScopeGuard>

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

namespace {

// The window keys typed now go to: the focus window, or with the focus on
// PointerRoot the innermost window under the pointer. None when keys go
// nowhere.
Window keyboardWindow(Display* display, Window focus)
{
    if (focus != PointerRoot)
        return focus;
    Window window = DefaultRootWindow(display);
    for (int depth = 0; depth < 64; ++depth) {
        Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == None)
            return window;
        window = child;
    }
    return window;
}

// Whether `window` is `outer` or lies inside it.
bool isInside(Display* display, Window window, Window outer)
{
    for (int depth = 0; window != None && depth < 64; ++depth) {
        if (window == outer)
            return true;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (window == root)
            return false;
        window = parent;
    }
    return false;
}

} // namespace

bool X11PasteInjector::postPaste()
{
    return send(std::nullopt) == PasteKeystroke::sent;
}

PasteKeystroke X11PasteInjector::postPasteInto(quint64 window)
{
    return send(window);
}

PasteKeystroke X11PasteInjector::send(std::optional<quint64> onlyInto)
{
    if (!canInject())
        return PasteKeystroke::unavailable;
    Display* display = m_connection.display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || v == 0)
        return PasteKeystroke::unavailable;

    // For a shortcut meant for one window, nothing else may move the focus
    // from the moment it is read until the keys are sent.
    if (onlyInto)
        XGrabServer(display);
    const auto ungrab = qScopeGuard([&] {
        if (onlyInto)
            XUngrabServer(display);
        XSync(display, False);
    });

    // The window with the focus now gets the keys, and it is the one that
    // will ask us for the clipboard's content.
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (onlyInto) {
        // A window that goes meanwhile answers with an error: then the keys
        // would not reach it either.
        X11ErrorTrap trap(display);
        const bool inside = isInside(display, keyboardWindow(display, focus), Window(*onlyInto));
        if (trap.failed() || !inside)
            return PasteKeystroke::focusElsewhere;
    }
    if (focus != None && focus != PointerRoot)
        m_lastPasteWindow = focus;
    else
        m_lastPasteWindow.reset();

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

    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, v, True, CurrentTime);
    XTestFakeKeyEvent(display, v, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    return PasteKeystroke::sent;
}

} // namespace qrv
