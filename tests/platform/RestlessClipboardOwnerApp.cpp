// SPDX-License-Identifier: MIT
// An application that keeps taking the clipboard over and answers late, as a
// clipboard tool fighting another one, or an editor that copies on every
// selection change while it is busy:
//   qrv-restless-clipboard-owner TEXT RETAKE_MS ANSWER_DELAY_MS
// It owns the clipboard with TEXT (as UTF8_STRING), takes it over again
// every RETAKE_MS, and answers each request ANSWER_DELAY_MS after it came;
// given as "claim+N", N ms after its next take-over instead (so that every
// answer comes from an owner that has taken the clipboard again since it
// was asked).
// Prints "owner" once the clipboard is its own, and runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const char* text = argv[1];
    const auto retake = std::chrono::milliseconds(std::atoi(argv[2]));
    const bool afterNextClaim = std::strncmp(argv[3], "claim+", 6) == 0;
    const auto answerDelay = std::chrono::milliseconds(std::atoi(afterNextClaim ? argv[3] + 6 : argv[3]));
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom offered[] = {targetsAtom, utf8};
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;
    std::printf("owner\n");
    std::fflush(stdout);

    std::deque<Pending> pending;
    Clock::time_point nextRetake = Clock::now() + retake;
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest)
                pending.push_back(
                    {event.xselectionrequest, (afterNextClaim ? nextRetake : Clock::now()) + answerDelay});
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextRetake) {
            // Taken over again: every other client sees a new owner.
            XSetSelectionOwner(display, clipboard, window, CurrentTime);
            nextRetake = now + retake;
        }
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
            if (request.target == targetsAtom)
                XChangeProperty(display, request.requestor, notify.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
            else if (request.target == utf8)
                XChangeProperty(display, request.requestor, notify.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)));
            else
                notify.property = None;
            XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
        }
        XFlush(display);
        Clock::time_point wake = nextRetake;
        if (!pending.empty())
            wake = std::min(wake, pending.front().due);
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(wake - Clock::now());
        timeval timeout{0, std::max<long>(0, long(left.count()))};
        timeout.tv_sec = timeout.tv_usec / 1000000;
        timeout.tv_usec %= 1000000;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        select(fd + 1, &readable, nullptr, nullptr, &timeout);
    }
}
