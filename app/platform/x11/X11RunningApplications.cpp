// SPDX-License-Identifier: MIT
#include "platform/x11/X11RunningApplications.h"

#include "platform/x11/X11Properties.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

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

// "Name" of the desktop entry "<id>.desktop", or nothing.
QString desktopEntryName(const QString& appId)
{
    if (appId.isEmpty())
        return {};
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, appId + QStringLiteral(".desktop"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Name="))
            return QString::fromUtf8(line.mid(5)).trimmed();
    }
    return {};
}

} // namespace

X11RunningApplications::X11RunningApplications(AppIdResolver resolveAppId, const QString& displayName)
    : m_connection(displayName)
    , m_resolveAppId(std::move(resolveAppId))
{
}

QList<RunningApplication> X11RunningApplications::list()
{
    QList<RunningApplication> applications;
    Display* display = m_connection.display();
    if (!display)
        return applications;
    const Atom normal = m_connection.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const Atom skipTaskbar = m_connection.atom("_NET_WM_STATE_SKIP_TASKBAR");
    const qint64 ownPid = QCoreApplication::applicationPid();

    const QList<unsigned long> windows =
        x11::propertyItems(display, DefaultRootWindow(display), m_connection.atom("_NET_CLIENT_LIST"), XA_WINDOW);
    for (const unsigned long id : windows) {
        const Window window = Window(id);
        X11ErrorTrap trap(display);
        const QList<unsigned long> pid = x11::propertyItems(display, window, m_connection.atom("_NET_WM_PID"), XA_CARDINAL);
        const QList<unsigned long> types =
            x11::propertyItems(display, window, m_connection.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
        const QList<unsigned long> states = x11::propertyItems(display, window, m_connection.atom("_NET_WM_STATE"), XA_ATOM);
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
        application.displayName = desktopEntryName(application.appId);
        if (application.displayName.isEmpty())
            application.displayName = wmClass;
        applications.append(application);
    }
    return applications;
}

} // namespace qrv
