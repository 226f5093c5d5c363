// SPDX-License-Identifier: MIT
// An application that owns the clipboard and has stopped answering, as a
// hung editor or browser that still holds it: it takes the clipboard,
// answers the question for its formats (TARGETS) with a long list, and
// never sends the data of any of them.
//   qrv-hung-clipboard-owner [TEXT [image]]
// With TEXT it still gives that text (UTF8_STRING) and hangs on the rest;
// with "image" after it, it offers only that text and a PNG image, as a
// drawing program holding a picture and its caption. Prints "owner" once
// the clipboard is its own and "hung on NAME" for each request it leaves
// unanswered, and runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A requestor that went away leaves our write to its window failing; that
// ends its transfer, not this program (Xlib's own handler would exit, and
// the clipboard would be left with no owner at all).
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
    const char* text = argc > 1 ? argv[1] : nullptr;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);

    // The server's time, from a property change on our window: the claim
    // must not be older than the current owner's.
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != PropertyNotify);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, event.xproperty.time);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;

    const char* names[] = {"TARGETS",
                           "TIMESTAMP",
                           "MULTIPLE",
                           "SAVE_TARGETS",
                           "UTF8_STRING",
                           "STRING",
                           "TEXT",
                           "text/plain",
                           "text/plain;charset=utf-8",
                           "text/html",
                           "text/rtf",
                           "image/png",
                           "image/jpeg",
                           "image/bmp",
                           "text/uri-list",
                           "application/x-qt-image",
                           "x-special/gnome-copied-files",
                           "chromium/x-web-custom-data",
                           "text/x-moz-url"};
    const bool textAndImage = text && argc > 2 && std::strcmp(argv[2], "image") == 0;
    const char* textAndImageNames[] = {"TARGETS", "UTF8_STRING", "image/png"};
    std::vector<Atom> targets;
    if (textAndImage) {
        for (const char* name : textAndImageNames)
            targets.push_back(XInternAtom(display, name, False));
    } else {
        for (const char* name : names)
            targets.push_back(XInternAtom(display, name, False));
    }
    const Atom targetsAtom = targets[0];
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

    std::printf("owner\n");
    std::fflush(stdout);
    for (;;) {
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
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
                            reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));
        } else if (text && request.target == utf8) {
            XChangeProperty(display, request.requestor, notify.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)));
        } else {
            // Hung: the data never comes.
            if (char* name = XGetAtomName(display, request.target)) {
                std::printf("hung on %s\n", name);
                std::fflush(stdout);
                XFree(name);
            }
            continue;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
        XFlush(display);
    }
}
