// SPDX-License-Identifier: MIT
#include "platform/pulse/PulseSocketWaiter.h"

#include <pulse/mainloop-api.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace qrv::pulse {

namespace {

// What is watched in a folder on the way to a socket: the next step of the
// way appearing in it, and the folder itself going.
constexpr uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

QString unixSocketOf(QString server)
{
    // "{machine-id}unix:/path" and "unix:/path" name a socket, as does a
    // bare absolute path; anything else is a network address.
    if (server.startsWith(QLatin1Char('{'))) {
        const qsizetype end = server.indexOf(QLatin1Char('}'));
        server = end < 0 ? QString() : server.mid(end + 1);
    }
    if (server.startsWith(QStringLiteral("unix:")))
        server = server.mid(5);
    return server.startsWith(QLatin1Char('/')) ? QDir::cleanPath(server) : QString();
}

} // namespace

PulseSocketWaiter::PulseSocketWaiter(pa_mainloop_api* api, std::vector<QString> sockets, std::function<void()> appeared)
    : m_api(api), m_sockets(std::move(sockets)), m_appeared(std::move(appeared))
{
    if (m_sockets.empty())
        return;
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return;
    m_io = m_api->io_new(
        m_api, m_inotify, PA_IO_EVENT_INPUT,
        [](pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags, void* userdata) {
            readable(api, event, fd, static_cast<int>(flags), userdata);
        },
        this);
}

PulseSocketWaiter::~PulseSocketWaiter()
{
    if (m_io)
        m_api->io_free(m_io);
    if (m_inotify >= 0)
        ::close(m_inotify);
}

std::vector<QString> PulseSocketWaiter::expectedSockets()
{
    const QString servers = qEnvironmentVariable("PULSE_SERVER");
    if (!servers.trimmed().isEmpty()) {
        std::vector<QString> sockets;
        for (const QString& server : servers.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString socket = unixSocketOf(server);
            if (socket.isEmpty())
                return {}; // a network server: no file tells of it
            sockets.push_back(socket);
        }
        return sockets;
    }
    QString runtime = qEnvironmentVariable("PULSE_RUNTIME_PATH");
    if (runtime.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (xdg.isEmpty())
            return {};
        runtime = xdg + QStringLiteral("/pulse");
    }
    return {QDir::cleanPath(runtime + QStringLiteral("/native"))};
}

bool PulseSocketWaiter::arm()
{
    if (!m_io)
        return false;
    std::vector<Watch> wanted;
    for (const QString& socket : m_sockets) {
        // The nearest folder of the way that exists, and the step after it.
        QString child = socket;
        QString folder = QFileInfo(socket).path();
        while (!QFileInfo(folder).isDir() && folder != QStringLiteral("/")) {
            child = folder;
            folder = QFileInfo(folder).path();
        }
        const int wd = ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), kWatchMask);
        if (wd < 0)
            return false;
        wanted.push_back({wd, QFile::encodeName(QFileInfo(child).fileName())});
    }
    // Folders no longer on the way (one of them has come since) are let go.
    for (const Watch& old : m_watches) {
        const auto same = [&old](const Watch& watch) { return watch.descriptor == old.descriptor; };
        if (std::none_of(wanted.begin(), wanted.end(), same))
            ::inotify_rm_watch(m_inotify, old.descriptor);
    }
    m_watches = std::move(wanted);
    m_armed = true;
    return true;
}

void PulseSocketWaiter::disarm()
{
    for (const Watch& watch : m_watches)
        ::inotify_rm_watch(m_inotify, watch.descriptor);
    m_watches.clear();
    m_armed = false;
}

void PulseSocketWaiter::readable(pa_mainloop_api*, pa_io_event*, int fd, int, void* userdata)
{
    auto* self = static_cast<PulseSocketWaiter*>(userdata);
    bool news = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            news = news || self->isNews(event->wd, event->mask, event->len > 0 ? event->name : "");
        }
    }
    if (news && self->m_armed)
        self->changed();
}

bool PulseSocketWaiter::isNews(int descriptor, unsigned mask, const char* name) const
{
    // A watch let go of says so (IN_IGNORED): that is no news.
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF))
        return true;
    if (!(mask & (IN_CREATE | IN_MOVED_TO)))
        return false;
    return std::any_of(m_watches.begin(), m_watches.end(), [descriptor, name](const Watch& watch) {
        return watch.descriptor == descriptor && watch.next == name;
    });
}

void PulseSocketWaiter::changed()
{
    // A folder of the way may have come or gone: the watches follow it.
    if (!arm())
        return;
    const auto present = [](const QString& socket) { return QFileInfo::exists(socket); };
    if (std::any_of(m_sockets.begin(), m_sockets.end(), present) && m_appeared)
        m_appeared();
}

} // namespace qrv::pulse
