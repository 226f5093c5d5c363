// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioSourceBackend.h"

#include <functional>
#include <memory>

struct pa_context;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

namespace qrv::pulse {

class PulseConnection;

// Follows the server's capture sources and its default input on a
// connection of its own (PulseAudio's subscription to source and server
// events) and calls `changed` on the PulseAudio thread when one came, went
// or changed, and when the server went away or came back. A connection that
// breaks is made again every second, so a restarted server is followed too.
// A source's own changes of state (a stream starting on it, its volume) are
// no news: the app's own streams would otherwise wake it.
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
    // Lock held: connects again after `delay` unless a try is due already.
    void scheduleReconnect();
    static void reconnectDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* userdata);
    static void eventCame(pa_context* context, int type, unsigned int index, void* userdata);

    std::function<void()> m_changed;
    std::unique_ptr<PulseConnection> m_connection;
    pa_time_event* m_reconnect = nullptr;
    bool m_subscribed = false; // the current context answers events
    bool m_wasReady = false;
};

} // namespace qrv::pulse
