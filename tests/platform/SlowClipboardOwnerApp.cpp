// SPDX-License-Identifier: MIT
// An application that owns the clipboard and sends its data slowly, as an
// editor on a loaded machine or over a remote display does: each content
// comes in pieces (the X incremental transfer) whatever its size.
//   qrv-slow-clipboard-owner BYTES PIECE INTERVAL_MS [PRIVATE_BYTES [ANNOUNCED]]
// The text (slowOwnerText(BYTES)) is offered as UTF8_STRING and sent PIECE
// bytes at a time, one piece every INTERVAL_MS. With PRIVATE_BYTES, the
// owner also offers a format of its own (slowOwnerPrivateFormat()) of that
// many bytes, as an office program offers its drawing, sent the same way;
// the transfer's header announces ANNOUNCED bytes (the true size unless
// given). Prints "owner" once the clipboard is its own, "sending" as a
// transfer is announced, "text piece" before the first piece of a text
// transfer and "private piece" before each piece of its own format it sends
// (the requestor asked for each by taking the one before, or the
// announcement), and "sent" once a transfer has ended, and runs until
// killed.
// Transfers left by their requestor are forgotten.
#include "support/ClipboardOwners.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>

namespace {

// A requestor that went away leaves our writes to its window failing; that
// ends its transfer, not this program.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

struct Transfer {
    const QByteArray* data = nullptr;
    Atom type = None;
    int sent = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6)
        return 2;
    const QByteArray text = qrv::test::slowOwnerText(std::atoi(argv[1]));
    const int piece = std::atoi(argv[2]);
    const auto interval = std::chrono::milliseconds(std::atoi(argv[3]));
    const bool hasPrivate = argc >= 5;
    const QByteArray privateData = hasPrivate ? QByteArray(std::atoi(argv[4]), 'd') : QByteArray();
    const long announcedPrivate = argc >= 6 ? std::atol(argv[5]) : long(privateData.size());
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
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
    const Atom privateFormat = XInternAtom(display, qrv::test::slowOwnerPrivateFormat(), False);
    const Atom offered[] = {targetsAtom, utf8, privateFormat};

    std::printf("owner\n");
    std::fflush(stdout);
    // The transfers under way, by where they go.
    std::map<std::pair<Window, Atom>, Transfer> transfers;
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
            const bool isText = request.target == utf8;
            const bool isPrivate = hasPrivate && request.target == privateFormat;
            if (request.target == targetsAtom) {
                XChangeProperty(display, request.requestor, notify.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), hasPrivate ? 3 : 2);
            } else if (isText || isPrivate) {
                Transfer& transfer = transfers[{request.requestor, notify.property}];
                transfer = Transfer{isText ? &text : &privateData, request.target, 0};
                XSelectInput(display, request.requestor, PropertyChangeMask);
                const long size = isText ? long(text.size()) : announcedPrivate;
                XChangeProperty(display, request.requestor, notify.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                std::printf("sending\n");
                std::fflush(stdout);
            } else {
                notify.property = None;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
            XFlush(display);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            const auto found = transfers.find({event.xproperty.window, event.xproperty.atom});
            if (found == transfers.end())
                continue;
            // The requestor took the last piece: the next one, in its time.
            std::this_thread::sleep_for(interval);
            Transfer& transfer = found->second;
            const int length = std::min(piece, int(transfer.data->size()) - transfer.sent);
            if (transfer.data == &privateData || transfer.sent == 0) {
                std::printf(transfer.data == &privateData ? "private piece\n" : "text piece\n");
                std::fflush(stdout);
            }
            XChangeProperty(display, found->first.first, found->first.second, transfer.type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(transfer.data->constData() + transfer.sent), length);
            transfer.sent += length;
            if (length == 0) {
                transfers.erase(found);
                std::printf("sent\n");
                std::fflush(stdout);
            }
            XFlush(display);
        }
    }
}
