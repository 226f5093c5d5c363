// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

struct pa_mainloop_api;
struct pa_io_event;

namespace qrv::pulse {

// Tells when the sound server's socket may have come, so that a client with
// no server to talk to can wait for one without waking up: the folders on
// the way to each socket the server is expected at are watched (inotify,
// read on the PulseAudio thread), and `appeared` runs when one of the
// sockets is there after a change in them.
//
// Threading: every member runs on the PulseAudio thread, or with the main
// loop's lock held; `appeared` runs on the PulseAudio thread.
class PulseSocketWaiter final {
public:
    PulseSocketWaiter(pa_mainloop_api* api, std::vector<QString> sockets, std::function<void()> appeared);
    ~PulseSocketWaiter();
    PulseSocketWaiter(const PulseSocketWaiter&) = delete;
    PulseSocketWaiter& operator=(const PulseSocketWaiter&) = delete;

    // Where libpulse looks for the server, as far as a socket path tells it:
    // the unix sockets PULSE_SERVER names, else "native" in the runtime
    // folder (PULSE_RUNTIME_PATH, else "pulse" in XDG_RUNTIME_DIR). Empty
    // when the server is reached some other way (a network address) or the
    // folder is unknown: nothing can then be watched.
    static std::vector<QString> expectedSockets();

    // Watches the way to every socket from the nearest folder that exists.
    // False when nothing could be watched (no socket is known, or inotify
    // is not available): the caller must then try again by itself.
    bool arm();
    // Stops watching (the server is there).
    void disarm();

private:
    // A folder watched on the way to a socket, and the name of the next
    // step of the way in it.
    struct Watch {
        int descriptor;
        QByteArray next;
    };

    static void readable(pa_mainloop_api* api, pa_io_event* event, int fd, int flags, void* userdata);
    // Whether an event may mean that a socket came.
    bool isNews(int descriptor, unsigned mask, const char* name) const;
    void changed();

    pa_mainloop_api* m_api;
    std::vector<QString> m_sockets;
    std::function<void()> m_appeared;
    int m_inotify = -1;
    pa_io_event* m_io = nullptr;
    std::vector<Watch> m_watches;
    bool m_armed = false;
};

} // namespace qrv::pulse
