// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioSourceBackend.h"

#include <chrono>
#include <functional>
#include <memory>

struct pa_context;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

namespace qrv::pulse {

class PulseConnection;
class PulseSocketWaiter;

// Follows the server's capture sources and its default input on a
// connection of its own (PulseAudio's subscription to source and server
// events) and calls `changed` on the PulseAudio thread when one came, went
// or changed, and when the server went away or came back. With no server to
// talk to it waits without waking: it watches the way to the server's
// socket (PulseSocketWaiter) and connects again as soon as the socket comes,
// so a restarted server is followed at once. Where no socket can be watched
// (a server on the network), it tries again after a growing pause, from 1 s
// up to 5 minutes. A source's own changes of state (a stream starting on
// it, its volume) are no news: the app's own streams would otherwise wake it.
//
// Threading: made and destroyed on any thread but the PulseAudio thread;
// once the destructor returned, `changed` never runs again.
class PulseSourceWatch final : public AudioSourceWatch {
public:
    explicit PulseSourceWatch(std::function<void()> changed);
    ~PulseSourceWatch() override;
    PulseSourceWatch(const PulseSourceWatch&) = delete;
    PulseSourceWatch& operator=(const PulseSourceWatch&) = delete;

private:
    // PulseAudio thread: the connection's state changed.
    void connectionChanged();
    // Lock held: with the connection failed, arranges the next try: a few
    // quick ones after the socket came (it may not listen yet), else the
    // socket's coming, else a growing pause.
    void waitForServer();
    // Lock held: the next try after `delay`.
    void tryAfter(std::chrono::milliseconds delay);
    // Lock held: connects now; a failure waits for the server again.
    void tryNow();
    // PulseAudio thread: the server's socket is there (again).
    void socketAppeared();
    static void reconnectDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* userdata);
    static void eventCame(pa_context* context, int type, unsigned int index, void* userdata);

    std::function<void()> m_changed;
    std::unique_ptr<PulseConnection> m_connection;
    std::unique_ptr<PulseSocketWaiter> m_socket;
    pa_time_event* m_reconnect = nullptr;
    int m_quickTriesLeft = 0;             // after the socket came
    std::chrono::milliseconds m_pause{0}; // the next pause where no socket is watched
    bool m_subscribed = false;            // the current context answers events
    bool m_wasReady = false;
};

} // namespace qrv::pulse
