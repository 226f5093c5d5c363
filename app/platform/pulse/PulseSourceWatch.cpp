// SPDX-License-Identifier: MIT
#include "platform/pulse/PulseSourceWatch.h"

#include "platform/pulse/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <chrono>

namespace qrv::pulse {

namespace {

constexpr std::chrono::milliseconds kReconnectEvery{1000};

} // namespace

PulseSourceWatch::PulseSourceWatch(std::function<void()> changed)
    : m_changed(std::move(changed)), m_connection(std::make_unique<PulseConnection>())
{
    if (!m_connection->mainloop())
        return;
    PulseConnection::Lock lock(*m_connection);
    m_connection->setStateListener([this] { connectionChanged(); });
    QString error;
    if (m_connection->startConnecting(&error) == PulseConnection::ServerState::failed)
        scheduleReconnect();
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
        scheduleReconnect();
    }
}

void PulseSourceWatch::scheduleReconnect()
{
    if (m_reconnect || !m_connection->mainloop())
        return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_connection->mainloop());
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(kReconnectEvery.count()) * PA_USEC_PER_MSEC);
    m_reconnect = api->time_new(api, &when, &PulseSourceWatch::reconnectDue, this);
}

void PulseSourceWatch::reconnectDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata)
{
    auto* self = static_cast<PulseSourceWatch*>(userdata);
    api->time_free(event);
    self->m_reconnect = nullptr;
    QString error;
    if (self->m_connection->startConnecting(&error) == PulseConnection::ServerState::failed)
        self->scheduleReconnect();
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
