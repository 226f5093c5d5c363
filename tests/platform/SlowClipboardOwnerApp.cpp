// SPDX-License-Identifier: MIT
// An application that owns the clipboard and sends its text slowly, as an
// editor on a loaded machine or over a remote display does: the text comes
// in pieces (the X incremental transfer) whatever its size.
//   qrv-slow-clipboard-owner BYTES PIECE INTERVAL_MS
// The text (slowOwnerText(BYTES)) is offered as UTF8_STRING and sent PIECE
// bytes at a time, one piece every INTERVAL_MS. Prints "owner" once the
// clipboard is its own, and runs until killed. One transfer at a time.
#include "support/ClipboardOwners.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const QByteArray text = qrv::test::slowOwnerText(std::atoi(argv[1]));
    const int piece = std::atoi(argv[2]);
    const auto interval = std::chrono::milliseconds(std::atoi(argv[3]));
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != PropertyNotify);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, event.xproperty.time);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom offered[] = {targetsAtom, utf8};

    std::printf("owner\n");
    std::fflush(stdout);
    // The transfer under way: where to, and how far.
    Window requestor = None;
    Atom property = None;
    int sent = 0;
    bool finished = true;
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent notify{};
            notify.type = SelectionNotify;
            notify.display = display;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.time = request.time;
            notify.property = request.property != None ? request.property : request.target;
            if (request.target == targetsAtom) {
                XChangeProperty(display, request.requestor, notify.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
            } else if (request.target == utf8 && finished) {
                requestor = request.requestor;
                property = notify.property;
                sent = 0;
                finished = false;
                XSelectInput(display, requestor, PropertyChangeMask);
                const long size = long(text.size());
                XChangeProperty(display, requestor, property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
            } else {
                notify.property = None;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
            XFlush(display);
        } else if (event.type == PropertyNotify && event.xproperty.window == requestor
                   && event.xproperty.atom == property && event.xproperty.state == PropertyDelete && !finished) {
            // The requestor took the last piece: the next one, in its time.
            std::this_thread::sleep_for(interval);
            const int length = std::min(piece, int(text.size()) - sent);
            XChangeProperty(display, requestor, property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.constData() + sent), length);
            sent += length;
            finished = length == 0;
            if (finished)
                XSelectInput(display, requestor, NoEventMask);
            XFlush(display);
        }
    }
}
