// SPDX-License-Identifier: MIT
// An application that owns the clipboard and answers every request late, as
// a busy editor or a remote session does:
//   qrv-late-clipboard-owner TEXT ANSWER_DELAY_MS [serial]
// It offers TEXT as UTF8_STRING and as HTML (text/html), and beside them an
// RTF text and a PNG picture, as office programs and browsers do; each
// request (the list of formats included) is answered ANSWER_DELAY_MS after
// it came, or with "serial" one at a time, as most applications answer in
// their event loop: ANSWER_DELAY_MS after it came or after the answer
// before it, whichever is later. Prints "owner" once the clipboard is its
// own, then "asked NAME" for every format it is asked for, as the request
// comes, and "answered NAME for WINDOW" (the requestor's, in hex) as it
// answers; runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

struct Pending {
    XSelectionRequestEvent request;
    Clock::time_point due;
};

// The smallest PNG: one white pixel.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                              0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
                              0xd7, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0xa7, 0x35, 0x81,
                              0x84, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "serial") == 0))
        return 2;
    const std::string text = argv[1];
    const auto answerDelay = std::chrono::milliseconds(std::atoi(argv[2]));
    const bool serial = argc == 4;
    const std::string html = "<p>" + text + "</p>";
    const std::string rtf = "{\\rtf1\\ansi " + text + "}";
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom htmlAtom = XInternAtom(display, "text/html", False);
    const Atom rtfAtom = XInternAtom(display, "text/rtf", False);
    const Atom pngAtom = XInternAtom(display, "image/png", False);
    const Atom offered[] = {targetsAtom, utf8, htmlAtom, rtfAtom, pngAtom};
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;
    std::printf("owner\n");
    std::fflush(stdout);

    std::deque<Pending> pending;
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionRequest)
                continue;
            char* name = XGetAtomName(display, event.xselectionrequest.target);
            std::printf("asked %s\n", name ? name : "?");
            std::fflush(stdout);
            if (name)
                XFree(name);
            const Clock::time_point from = serial && !pending.empty() ? std::max(Clock::now(), pending.back().due)
                                                                      : Clock::now();
            pending.push_back({event.xselectionrequest, from + answerDelay});
        }
        const Clock::time_point now = Clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            const XSelectionRequestEvent request = pending.front().request;
            pending.pop_front();
            XSelectionEvent notify{};
            notify.type = SelectionNotify;
            notify.display = display;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.time = request.time;
            notify.property = request.property != None ? request.property : request.target;
            const auto give = [&](Atom type, const void* data, std::size_t size) {
                XChangeProperty(display, request.requestor, notify.property, type, 8, PropModeReplace,
                                static_cast<const unsigned char*>(data), int(size));
            };
            if (request.target == targetsAtom)
                XChangeProperty(display, request.requestor, notify.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), int(std::size(offered)));
            else if (request.target == utf8)
                give(utf8, text.data(), text.size());
            else if (request.target == htmlAtom)
                give(htmlAtom, html.data(), html.size());
            else if (request.target == rtfAtom)
                give(rtfAtom, rtf.data(), rtf.size());
            else if (request.target == pngAtom)
                give(pngAtom, kPng, sizeof kPng);
            else
                notify.property = None;
            XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
            XFlush(display);
            char* name = XGetAtomName(display, request.target);
            std::printf("answered %s for %lx\n", name ? name : "?", request.requestor);
            std::fflush(stdout);
            if (name)
                XFree(name);
        }
        XFlush(display);
        long waitUs = 100000;
        if (!pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(pending.front().due - Clock::now());
            waitUs = std::clamp<long>(long(left.count()), 0, waitUs);
        }
        timeval timeout{waitUs / 1000000, waitUs % 1000000};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        select(fd + 1, &readable, nullptr, nullptr, &timeout);
    }
}
