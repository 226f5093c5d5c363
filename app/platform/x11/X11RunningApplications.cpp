// SPDX-License-Identifier: MIT
#include "platform/x11/X11RunningApplications.h"

#include "platform/DesktopEntryIcon.h"

#include "platform/x11/X11Properties.h"

#include <QCoreApplication>

// Xlib last: its macros clash with Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qrv {

namespace {

QString windowClass(Display* display, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    const QString wmClass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return wmClass;
}

// The window's _NET_WM_ICON: a list of images, each its width, height and
// width × height ARGB pixels. Takes the smallest one at least `wanted` pixels
// wide, else the largest.
QImage windowIcon(Display* display, Window window, Atom property, int wanted)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // At most 4 MB of pixels: a 1024 × 1024 icon.
    constexpr long kMaximumItems = 1024L * 1024L + 2L;
    if (XGetWindowProperty(display, window, property, 0, kMaximumItems, False, XA_CARDINAL, &actualType, &format,
                           &count, &remaining, &data)
            != Success
        || !data)
        return {};
    QImage best;
    if (format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        unsigned long at = 0;
        while (at + 2 <= count) {
            const unsigned long width = items[at] & 0xFFFFFFFFUL;
            const unsigned long height = items[at + 1] & 0xFFFFFFFFUL;
            at += 2;
            if (width == 0 || height == 0 || width > 1024 || height > 1024 || width * height > count - at)
                break;
            const bool better = best.isNull()
                                || (best.width() < wanted ? int(width) > best.width()
                                                          : int(width) >= wanted && int(width) < best.width());
            if (better) {
                QImage image(int(width), int(height), QImage::Format_ARGB32);
                for (unsigned long y = 0; y < height; ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
                    for (unsigned long x = 0; x < width; ++x)
                        line[x] = QRgb(items[at + y * width + x] & 0xFFFFFFFFUL);
                }
                best = image;
            }
            at += width * height;
        }
    }
    XFree(data);
    return best;
}

} // namespace

X11RunningApplications::X11RunningApplications(AppIdResolver resolveAppId, const QString& displayName)
    : m_connection(displayName), m_resolveAppId(std::move(resolveAppId))
{}

QList<RunningApplication> X11RunningApplications::list()
{
    QList<RunningApplication> applications;
    Display* display = m_connection.display();
    if (!display)
        return applications;
    const Atom normal = m_connection.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const Atom skipTaskbar = m_connection.atom("_NET_WM_STATE_SKIP_TASKBAR");
    const qint64 ownPid = QCoreApplication::applicationPid();

    const QList<unsigned long> windows = x11::propertyItems(display, DefaultRootWindow(display),
                                                            m_connection.atom("_NET_CLIENT_LIST"), XA_WINDOW);
    for (const unsigned long id : windows) {
        const Window window = Window(id);
        X11ErrorTrap trap(display);
        const QList<unsigned long> pid = x11::propertyItems(display, window, m_connection.atom("_NET_WM_PID"),
                                                            XA_CARDINAL);
        const QList<unsigned long> types = x11::propertyItems(display, window, m_connection.atom("_NET_WM_WINDOW_TYPE"),
                                                              XA_ATOM);
        const QList<unsigned long> states = x11::propertyItems(display, window, m_connection.atom("_NET_WM_STATE"),
                                                               XA_ATOM);
        Window transientFor = None;
        const bool transient = XGetTransientForHint(display, window, &transientFor) != 0 && transientFor != None;
        const QString wmClass = windowClass(display, window);
        if (trap.failed())
            continue; // the window went away while we looked
        if (!pid.isEmpty() && qint64(pid.first()) == ownPid)
            continue;

        RunningApplication application;
        application.appId = m_resolveAppId ? m_resolveAppId(id) : wmClass;
        const bool normalType = types.isEmpty() ? !transient : types.contains(normal);
        application.isRegular = normalType && !states.contains(skipTaskbar);
        application.displayName = desktopEntryValue(application.appId, "Name");
        if (application.displayName.isEmpty())
            application.displayName = wmClass;
        application.icon = windowIcon(display, window, m_connection.atom("_NET_WM_ICON"), 20);
        applications.append(application);
    }
    return applications;
}

} // namespace qrv
