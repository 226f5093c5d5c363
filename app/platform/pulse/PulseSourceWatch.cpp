// SPDX-License-Identifier: MIT
#include "platform/pulse/PulseSourceWatch.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseSocketWaiter.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>

namespace qrv::pulse {

namespace {

// After the socket came, the server may not listen on it yet: a few quick
// tries, each twice as long after the one before (50 ms to 1.6 s).
constexpr int kQuickTries = 6;
constexpr std::chrono::milliseconds kFirstQuickTry{50};
// Where no socket can be watched: a growing pause between tries.
constexpr std::chrono::milliseconds kFirstPause{1000};
constexpr std::chrono::milliseconds kLongestPause{300000};
// While the socket is watched, a server reached some other way (named only
// in libpulse's own configuration) is still tried now and then.
constexpr std::chrono::milliseconds kWatchedPause = kLongestPause;

} // namespace

PulseSourceWatch::PulseSourceWatch(std::function<void()> changed)
    : m_changed(std::move(changed)), m_connection(std::make_unique<PulseConnection>())
{
    if (!m_connection->mainloop())
        return;
    PulseConnection::Lock lock(*m_connection);
    m_socket = std::make_unique<PulseSocketWaiter>(pa_threaded_mainloop_get_api(m_connection->mainloop()),
                                                   PulseSocketWaiter::expectedSockets(), [this] { socketAppeared(); });
    m_connection->setStateListener([this] { connectionChanged(); });
    tryNow();
}

PulseSourceWatch::~PulseSourceWatch()
{
    if (!m_connection->mainloop())
        return;
    PulseConnection::Lock lock(*m_connection);
    m_connection->setStateListener({});
    if (m_reconnect) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_connection->mainloop());
        api->time_free(m_reconnect);
        m_reconnect = nullptr;
    }
    m_socket.reset();
    m_changed = {};
    // The connection's context goes with it; its subscription callback
    // points at `this` and is cleared when the context is dropped.
}

void PulseSourceWatch::connectionChanged()
{
    QString error;
    const PulseConnection::ServerState state = m_connection->serverState(&error);
    if (state == PulseConnection::ServerState::ready) {
        if (m_subscribed)
            return;
        m_subscribed = true;
        m_socket->disarm();
        m_quickTriesLeft = 0;
        m_pause = std::chrono::milliseconds(0);
        pa_context* context = m_connection->context();
        pa_context_set_subscribe_callback(
            context,
            [](pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
                eventCame(c, static_cast<int>(type), index, userdata);
            },
            this);
        pa_operation* subscribed = pa_context_subscribe(context,
                                                        static_cast<pa_subscription_mask_t>(
                                                            PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                                                        nullptr, nullptr);
        if (subscribed)
            pa_operation_unref(subscribed);
        // What was missed while the server was away (or before the watch
        // began) is worth a new look.
        if (m_wasReady && m_changed)
            m_changed();
        m_wasReady = true;
        return;
    }
    if (state == PulseConnection::ServerState::failed) {
        const bool wasSubscribed = m_subscribed;
        m_subscribed = false;
        if (wasSubscribed && m_changed)
            m_changed();   // the server went away
        m_wasReady = true; // its return is news too
        waitForServer();
    }
}

void PulseSourceWatch::waitForServer()
{
    if (m_reconnect || !m_connection->mainloop())
        return; // a try is due already
    if (m_quickTriesLeft > 0) {
        tryAfter(kFirstQuickTry * (1 << (kQuickTries - m_quickTriesLeft)));
        --m_quickTriesLeft;
        return;
    }
    if (m_socket->arm()) {
        tryAfter(kWatchedPause);
        return;
    }
    m_pause = std::clamp(m_pause * 2, kFirstPause, kLongestPause);
    tryAfter(m_pause);
}

void PulseSourceWatch::tryAfter(std::chrono::milliseconds delay)
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_connection->mainloop());
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
    m_reconnect = api->time_new(api, &when, &PulseSourceWatch::reconnectDue, this);
}

void PulseSourceWatch::tryNow()
{
    QString error;
    if (m_connection->startConnecting(&error) == PulseConnection::ServerState::failed)
        waitForServer();
}

void PulseSourceWatch::socketAppeared()
{
    // A try under way may have begun before the server listened: its
    // failure is followed by quick tries too.
    m_quickTriesLeft = kQuickTries;
    if (m_connection->serverState(nullptr) != PulseConnection::ServerState::failed)
        return;
    if (m_reconnect) {
        pa_threaded_mainloop_get_api(m_connection->mainloop())->time_free(m_reconnect);
        m_reconnect = nullptr;
    }
    tryNow();
}

void PulseSourceWatch::reconnectDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata)
{
    auto* self = static_cast<PulseSourceWatch*>(userdata);
    api->time_free(event);
    self->m_reconnect = nullptr;
    self->tryNow();
}

void PulseSourceWatch::eventCame(pa_context*, int type, unsigned int, void* userdata)
{
    auto* self = static_cast<PulseSourceWatch*>(userdata);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A source changes whenever a stream starts or stops on it: only its
    // coming and going count. The server changes when its default input
    // (or output) does.
    const bool news = facility == PA_SUBSCRIPTION_EVENT_SERVER
                      || (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE);
    if (news && self->m_changed)
        self->m_changed();
}

} // namespace qrv::pulse
