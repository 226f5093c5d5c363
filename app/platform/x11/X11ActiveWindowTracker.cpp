// SPDX-License-Identifier: MIT
#include "platform/x11/X11ActiveWindowTracker.h"

#include "platform/x11/X11Properties.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

// Xlib last: its macros clash with Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qrv {

namespace {

QString stringProperty(Display* display, Window window, Atom property, Atom type)
{
    QString value;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &remaining,
                           &data)
            == Success
        && data) {
        if (format == 8)
            value = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        XFree(data);
    }
    return value;
}

QString launchedDesktopId(qint64 pid)
{
    if (pid <= 0)
        return {};
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return {};
    QString file;
    qint64 launchedPid = 0;
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            file = QString::fromLocal8Bit(entry.mid(int(sizeof("GIO_LAUNCHED_DESKTOP_FILE=")) - 1));
        else if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPid = entry.mid(int(sizeof("GIO_LAUNCHED_DESKTOP_FILE_PID=")) - 1).toLongLong();
    }
    // The variable is inherited by children; it names this process only when
    // the launcher started this very process.
    if (file.isEmpty() || launchedPid != pid)
        return {};
    QString id = QFileInfo(file).fileName();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(int(sizeof(".desktop")) - 1);
    return id;
}

} // namespace

X11ActiveWindowTracker::X11ActiveWindowTracker(const QString& displayName, QObject* parent)
    : QObject(parent), m_connection(displayName)
{
    if (!m_connection.isOpen())
        return;
    Display* display = m_connection.display();
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XFlush(display);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drainEvents(); });
    if (auto current = describe(activeWindow()); current && current->pid != QCoreApplication::applicationPid())
        m_lastForeign = current;
}

X11ActiveWindowTracker::~X11ActiveWindowTracker() = default;

quint64 X11ActiveWindowTracker::activeWindow()
{
    Display* display = m_connection.display();
    const auto values = x11::propertyItems(display, DefaultRootWindow(display), m_connection.atom("_NET_ACTIVE_WINDOW"),
                                           XA_WINDOW);
    return values.isEmpty() ? 0 : values.first();
}

void X11ActiveWindowTracker::drainEvents()
{
    Display* display = m_connection.display();
    bool activeChanged = false;
    const Atom activeAtom = m_connection.atom("_NET_ACTIVE_WINDOW");
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == activeAtom)
            activeChanged = true;
    }
    if (!activeChanged)
        return;
    if (auto current = describe(activeWindow()); current && current->pid != QCoreApplication::applicationPid())
        m_lastForeign = current;
}

std::optional<ApplicationWindow> X11ActiveWindowTracker::describe(quint64 windowId)
{
    if (windowId == 0 || !m_connection.isOpen())
        return std::nullopt;
    Display* display = m_connection.display();
    X11ErrorTrap trap(display);
    ApplicationWindow window;
    window.windowId = windowId;
    const auto pid = x11::propertyItems(display, Window(windowId), m_connection.atom("_NET_WM_PID"), XA_CARDINAL);
    window.pid = pid.isEmpty() ? 0 : qint64(pid.first());
    window.title = stringProperty(display, Window(windowId), m_connection.atom("_NET_WM_NAME"),
                                  m_connection.atom("UTF8_STRING"));
    if (trap.failed())
        return std::nullopt; // the window went away while we looked
    window.appId = applicationId(windowId);
    return window;
}

std::optional<ApplicationWindow> X11ActiveWindowTracker::frontmostApplication()
{
    if (!m_connection.isOpen())
        return std::nullopt;
    drainEvents();
    auto current = describe(activeWindow());
    if (current && current->pid != QCoreApplication::applicationPid()) {
        m_lastForeign = current;
        return current;
    }
    if (m_lastForeign && !isRunning(*m_lastForeign))
        m_lastForeign.reset();
    return m_lastForeign;
}

bool X11ActiveWindowTracker::isRunning(const ApplicationWindow& window)
{
    if (!m_connection.isOpen() || window.windowId == 0)
        return false;
    Display* display = m_connection.display();
    X11ErrorTrap trap(display);
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(display, Window(window.windowId), &attributes);
    return !trap.failed() && status != 0;
}

bool X11ActiveWindowTracker::isActive(const ApplicationWindow& window)
{
    // The root window's record, not frontmostApplication(): that one looks
    // past our own windows.
    return m_connection.isOpen() && window.windowId != 0 && activeWindow() == window.windowId;
}

bool X11ActiveWindowTracker::activate(const ApplicationWindow& window)
{
    if (!isRunning(window))
        return false;
    Display* display = m_connection.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = Window(window.windowId);
    event.xclient.message_type = m_connection.atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // the request comes from a pager-like tool: honoured without focus-stealing checks
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    X11ErrorTrap trap(display);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return !trap.failed();
}

QString X11ActiveWindowTracker::applicationId(quint64 windowId)
{
    Display* display = m_connection.display();
    if (!display || windowId == 0)
        return {};
    X11ErrorTrap trap(display);
    const auto pid = x11::propertyItems(display, Window(windowId), m_connection.atom("_NET_WM_PID"), XA_CARDINAL);
    if (const QString id = launchedDesktopId(pid.isEmpty() ? 0 : qint64(pid.first())); !id.isEmpty())
        return id;
    const QString gtkId = stringProperty(display, Window(windowId), m_connection.atom("_GTK_APPLICATION_ID"),
                                         m_connection.atom("UTF8_STRING"));
    if (!gtkId.isEmpty())
        return gtkId;
    XClassHint hint{};
    QString wmClass, wmInstance;
    if (XGetClassHint(display, Window(windowId), &hint)) {
        wmInstance = QString::fromLocal8Bit(hint.res_name ? hint.res_name : "");
        wmClass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    if (trap.failed())
        return {};
    if (const QString id = desktopIdForWmClass(wmClass, wmInstance); !id.isEmpty())
        return id;
    return wmClass;
}

QString X11ActiveWindowTracker::desktopIdForWmClass(const QString& wmClass, const QString& wmInstance)
{
    if (!m_desktopIdsLoaded) {
        m_desktopIdsLoaded = true;
        const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        for (const QString& folder : folders) {
            const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files);
            for (const QFileInfo& file : files) {
                QSettings entry(file.filePath(), QSettings::IniFormat);
                const QString startupClass = entry.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
                if (!startupClass.isEmpty() && !m_desktopIdsByWmClass.contains(startupClass))
                    m_desktopIdsByWmClass.insert(startupClass, file.completeBaseName());
            }
        }
    }
    if (const QString id = m_desktopIdsByWmClass.value(wmClass); !id.isEmpty())
        return id;
    return m_desktopIdsByWmClass.value(wmInstance);
}

} // namespace qrv

#include "moc_X11ActiveWindowTracker.cpp"
