// SPDX-License-Identifier: MIT
// A bare X client with the identity a test asks for, for tests that list the
// running applications:
//   qrv-test-window CLASS INSTANCE [normal|dock|dialog|untyped] [skip-taskbar] [icon]
// It maps one window with that WM_CLASS, window type and state (and with
// "icon" a _NET_WM_ICON of a 16 × 16 red and a 32 × 32 blue square), prints
// "mapped" once the window manager lists it, and runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const std::string type = argc > 3 ? argv[3] : "normal";
    bool skipTaskbar = false;
    bool icon = false;
    for (int i = 4; i < argc; ++i) {
        skipTaskbar = skipTaskbar || std::strcmp(argv[i], "skip-taskbar") == 0;
        icon = icon || std::strcmp(argv[i], "icon") == 0;
    }

    const Window root = DefaultRootWindow(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    XSelectInput(display, root, PropertyChangeMask);
    // The window manager announces itself before it is ready to manage
    // windows; it publishes its client list once it is. A window mapped
    // before that can be missed.
    for (;;) {
        Atom actualType = None;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, root, clientList, 0, 0, False, XA_WINDOW, &actualType, &format, &count, &remaining,
                           &data);
        if (data)
            XFree(data);
        if (actualType != None)
            break;
        XEvent event;
        XNextEvent(display, &event);
    }

    const Window window = XCreateSimpleWindow(display, root, 10, 10, 200, 100, 0, 0, 0);
    XClassHint hint;
    hint.res_name = argv[2];
    hint.res_class = argv[1];
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, argv[1]);

    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (type != "untyped") {
        const std::string name = "_NET_WM_WINDOW_TYPE_"
                                 + std::string(type == "dock"     ? "DOCK"
                                               : type == "dialog" ? "DIALOG"
                                                                  : "NORMAL");
        const Atom atom = XInternAtom(display, name.c_str(), False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&atom), 1);
    }
    if (skipTaskbar) {
        const Atom atom = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atom), 1);
    }
    if (icon) {
        std::vector<long> data;
        for (const auto& [size, argb] : {std::pair{16L, 0xFFFF0000L}, std::pair{32L, 0xFF0000FFL}}) {
            data.push_back(size);
            data.push_back(size);
            data.insert(data.end(), static_cast<size_t>(size * size), argb);
        }
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    }
    XMapWindow(display, window);
    XFlush(display);

    // Wait until the window manager lists the window among its clients.
    for (bool listed = false; !listed;) {
        Atom actualType;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, clientList, 0, 4096, False, XA_WINDOW, &actualType, &format, &count,
                               &remaining, &data)
                == Success
            && data) {
            const auto* windows = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                listed = listed || windows[i] == window;
            XFree(data);
        }
        if (!listed) {
            XEvent event;
            XNextEvent(display, &event); // the next property change of the root window
        }
    }
    std::printf("mapped\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
