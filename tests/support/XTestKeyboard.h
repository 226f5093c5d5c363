// SPDX-License-Identifier: MIT
#pragma once

// A keyboard on the test's X display, pressed through XTest as a person
// would. Include it after the Qt headers: Xlib's macros clash with their
// names.

#include <gtest/gtest.h>

#include <map>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qrv::test {

// Presses exactly one physical key per call, named by its keysym in the
// layout the display has when the keyboard is made (US on a test's display):
// the letters, Return, Escape, Control_L, Alt_R and Super_L are looked up
// once, so they stay the same physical keys under any layout switched to
// later.
class XTestKeyboard {
public:
    XTestKeyboard() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        for (KeySym keysym = XK_a; keysym <= XK_z; ++keysym)
            m_keycodes[keysym] = XKeysymToKeycode(m_display, keysym);
        for (KeySym keysym : {XK_Return, XK_Escape, XK_Control_L, XK_Alt_R, XK_Super_L})
            m_keycodes[keysym] = XKeysymToKeycode(m_display, keysym);
    }
    ~XTestKeyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    void down(KeySym keysym) { send(keysym, true); }
    void up(KeySym keysym) { send(keysym, false); }
    void tap(KeySym keysym)
    {
        down(keysym);
        up(keysym);
    }
    // Locks layout group `group`, as a layout-switch key leaves it.
    void lockGroup(unsigned int group)
    {
        XkbLockGroup(m_display, XkbUseCoreKbd, group);
        XSync(m_display, False);
    }

private:
    void send(KeySym keysym, bool press)
    {
        const KeyCode code = m_keycodes.count(keysym) ? m_keycodes.at(keysym) : 0;
        ASSERT_NE(code, 0) << "no key for keysym " << keysym;
        XTestFakeKeyEvent(m_display, code, press ? True : False, CurrentTime);
        XSync(m_display, False);
    }

    Display* m_display;
    std::map<KeySym, KeyCode> m_keycodes;
};

} // namespace qrv::test
