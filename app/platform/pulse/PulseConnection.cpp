// SPDX-License-Identifier: MIT
#include "platform/pulse/PulseConnection.h"

#include "platform/AudioSourceBackend.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace qrv::pulse {

Q_LOGGING_CATEGORY(lcPulse, "qrv.platform.pulse")

namespace {

// How soon the server's streams are asked for again while an answer is
// still to come.
constexpr std::chrono::milliseconds kSweepRetry{200};

void contextStateChanged(pa_context*, void* userdata)
{
    static_cast<PulseConnection*>(userdata)->stateChanged();
}

struct Deadline {
    PulseConnection* connection = nullptr;
    bool passed = false;
};

void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* deadline = static_cast<Deadline*>(userdata);
    deadline->passed = true;
    deadline->connection->signal();
}

// Every live connection, so the quit can wake the threads waiting on any
// of them. Never destroyed: connections may outlive static objects.
struct LiveConnections {
    std::mutex mutex;
    std::vector<PulseConnection*> connections;
    std::atomic<bool> interrupted{false};
};

LiveConnections& liveConnections()
{
    static auto* live = new LiveConnections;
    return *live;
}

} // namespace

void PulseConnection::interruptAllWaits()
{
    LiveConnections& live = liveConnections();
    live.interrupted.store(true);
    const std::lock_guard<std::mutex> guard(live.mutex);
    for (PulseConnection* connection : live.connections) {
        // Under the lock, so a waiter that has not reached its wait yet sees
        // the flag before it sleeps.
        Lock lock(*connection);
        if (connection->m_mainloop)
            connection->signal();
    }
}

PulseConnection::PulseConnection()
{
    m_mainloop = pa_threaded_mainloop_new();
    if (m_mainloop) {
        pa_threaded_mainloop_set_name(m_mainloop, "qrv-pulse");
        if (pa_threaded_mainloop_start(m_mainloop) < 0) {
            pa_threaded_mainloop_free(m_mainloop);
            m_mainloop = nullptr;
        }
    }
    LiveConnections& live = liveConnections();
    const std::lock_guard<std::mutex> guard(live.mutex);
    live.connections.push_back(this);
}

PulseConnection::~PulseConnection()
{
    {
        LiveConnections& live = liveConnections();
        const std::lock_guard<std::mutex> guard(live.mutex);
        std::erase(live.connections, this);
    }
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    dropContext();
    pa_threaded_mainloop_unlock(m_mainloop);
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

void PulseConnection::adoptStream(pa_stream* stream, StreamDirection direction)
{
    m_streams.push_back({stream, direction});
}

void PulseConnection::forgetStream(pa_stream* stream)
{
    std::erase_if(m_streams, [stream](const OwnStream& own) { return own.stream == stream; });
}

void PulseConnection::endOnceSettled(pa_stream* stream, void* userdata)
{
    // The state of a stream nobody owns any more changed. Once the server
    // has made it, it is ended; once it has ended, it goes.
    auto* connection = static_cast<PulseConnection*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        pa_stream_disconnect(stream);
        return;
    }
    if (PA_STREAM_IS_GOOD(state))
        return;
    if (state == PA_STREAM_FAILED)
        connection->abandonUnansweredStream(stream);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    connection->forgetStream(stream);
    pa_stream_unref(stream); // the reference handed over by releaseStream()
}

void PulseConnection::releaseStream(pa_stream* stream)
{
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_CREATING:
        // The server has not answered the opening yet (it may hang). A stream
        // that is merely dropped now would still be made when it answers and
        // then stay on the server until the app quits (a record stream holds
        // the microphone open): it is kept until its state settles and ended
        // then. A connection that goes first fails it, which ends it too.
        pa_stream_set_state_callback(stream, &PulseConnection::endOnceSettled, this);
        return;
    case PA_STREAM_READY:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        break;
    case PA_STREAM_UNCONNECTED:
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        break;
    }
    forgetStream(stream);
    pa_stream_unref(stream);
}

void PulseConnection::abandonUnansweredStream(pa_stream* stream)
{
    pa_context* context = pa_stream_get_context(stream);
    if (!context || context != m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
        || pa_context_errno(context) != PA_ERR_TIMEOUT)
        return; // the server refused it, or the connection is gone already (and its streams with it)
    qCInfo(lcPulse) << "libpulse gave up waiting for a stream the server may still make; it is ended once the server "
                       "answers";
    m_sweepWanted = true;
    // Not here: libpulse is inside this stream's callbacks.
    scheduleSweep(std::chrono::milliseconds(0));
}

void PulseConnection::scheduleSweep(std::chrono::milliseconds delay)
{
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    if (m_sweepTimer)
        api->time_restart(m_sweepTimer, &when);
    else
        m_sweepTimer = api->time_new(api, &when, &PulseConnection::sweepTimerFired, this);
}

void PulseConnection::sweepTimerFired(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata)
{
    auto* connection = static_cast<PulseConnection*>(userdata);
    api->time_free(event);
    connection->m_sweepTimer = nullptr;
    connection->sweep();
}

void PulseConnection::sweep()
{
    if (!m_sweepWanted)
        return;
    if (m_sweepAnswersOut > 0) {
        // The question out may have been asked before the latest given-up
        // stream was made: one more follows its answer.
        m_sweepAgain = true;
        return;
    }
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        // The connection is gone, and with it every stream the server held
        // for it.
        m_sweepWanted = false;
        return;
    }
    if (pa_context_get_index(m_context) == PA_INVALID_INDEX) {
        qCWarning(lcPulse) << "The sound server does not say which client the app is; streams it made after the app "
                              "gave up on them stay until the app quits";
        m_sweepWanted = false;
        return;
    }
    m_sweepFailed = false;
    m_sweepAgain = false;
    m_serverRecordStreams.clear();
    m_serverPlaybackStreams.clear();
    for (pa_operation* operation :
         {pa_context_get_source_output_info_list(
              m_context, &PulseConnection::streamListed<pa_source_output_info, StreamDirection::record>, this),
          pa_context_get_sink_input_info_list(
              m_context, &PulseConnection::streamListed<pa_sink_input_info, StreamDirection::playback>, this)}) {
        if (!operation) {
            m_sweepFailed = true;
            continue;
        }
        ++m_sweepAnswersOut;
        pa_operation_unref(operation);
    }
    if (m_sweepAnswersOut == 0)
        m_sweepWanted = false; // the connection broke as it was asked
}

template <typename Info, PulseConnection::StreamDirection direction>
void PulseConnection::streamListed(pa_context* context, const Info* info, int eol, void* userdata)
{
    auto* connection = static_cast<PulseConnection*>(userdata);
    if (info) {
        if (info->client == pa_context_get_index(context))
            connection->swept(direction, info->index, false);
        return;
    }
    connection->swept(direction, std::nullopt, eol < 0);
}

void PulseConnection::swept(StreamDirection direction, std::optional<uint32_t> index, bool failed)
{
    if (index) {
        (direction == StreamDirection::record ? m_serverRecordStreams : m_serverPlaybackStreams).push_back(*index);
        return;
    }
    m_sweepFailed = m_sweepFailed || failed;
    if (--m_sweepAnswersOut > 0)
        return;
    if (m_sweepFailed || m_sweepAgain) {
        // The server did not answer in libpulse's time again, or another
        // stream was given up meanwhile: asked once more.
        scheduleSweep(kSweepRetry);
        return;
    }
    endStreamsNotOurs();
}

void PulseConnection::endStreamsNotOurs()
{
    // A stream of ours the server has made but whose answer has not reached
    // us yet would look like one given up: asked again once none is being
    // opened. PulseAudio itself answers one client's requests in order, so
    // there an opening sent before the listing is always answered first; the
    // wait is for a compatible server that answers a listing before an
    // opening it is still working on.
    const auto opening = [](const OwnStream& own) { return pa_stream_get_state(own.stream) == PA_STREAM_CREATING; };
    if (std::any_of(m_streams.begin(), m_streams.end(), opening)) {
        scheduleSweep(kSweepRetry);
        return;
    }
    std::vector<uint32_t> ownRecord;
    std::vector<uint32_t> ownPlayback;
    for (const OwnStream& own : m_streams) {
        if (pa_stream_get_state(own.stream) == PA_STREAM_READY)
            (own.direction == StreamDirection::record ? ownRecord : ownPlayback)
                .push_back(pa_stream_get_index(own.stream));
    }
    int ended = 0;
    const auto endGivenUp = [&](const std::vector<uint32_t>& onServer, const std::vector<uint32_t>& own,
                                pa_operation* (*kill)(pa_context*, uint32_t, pa_context_success_cb_t, void*)) {
        for (const uint32_t index : onServer) {
            if (std::find(own.begin(), own.end(), index) != own.end())
                continue;
            if (pa_operation* operation = kill(m_context, index, nullptr, nullptr)) {
                pa_operation_unref(operation);
                ++ended;
            }
        }
    };
    endGivenUp(m_serverRecordStreams, ownRecord, pa_context_kill_source_output);
    endGivenUp(m_serverPlaybackStreams, ownPlayback, pa_context_kill_sink_input);
    m_sweepWanted = false;
    if (ended > 0)
        qCInfo(lcPulse) << "Ended" << ended << "stream(s) the sound server made after the app gave up on them";
}

PulseConnection::Lock::Lock(PulseConnection& connection) : m_connection(connection)
{
    if (m_connection.m_mainloop)
        pa_threaded_mainloop_lock(m_connection.m_mainloop);
}

PulseConnection::Lock::~Lock()
{
    if (m_connection.m_mainloop)
        pa_threaded_mainloop_unlock(m_connection.m_mainloop);
}

void PulseConnection::signal()
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

bool PulseConnection::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (done())
        return true;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    Deadline deadline{this, false};
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(limit.count()) * PA_USEC_PER_MSEC);
    pa_time_event* event = api->time_new(api, &when, deadlinePassed, &deadline);
    const std::atomic<bool>& interrupted = liveConnections().interrupted;
    while (!done() && !deadline.passed && !interrupted.load())
        pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(event);
    return done();
}

void PulseConnection::dropContext()
{
    // The server ends every stream of a connection that goes: nothing is
    // left to sweep, and the questions out are cancelled with the context.
    if (m_sweepTimer) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
        api->time_free(m_sweepTimer);
        m_sweepTimer = nullptr;
    }
    m_sweepWanted = false;
    m_sweepAgain = false;
    m_sweepAnswersOut = 0;
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

QString PulseConnection::lastError() const
{
    if (!m_context)
        return QString::fromUtf8(pa_strerror(PA_ERR_CONNECTIONREFUSED));
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

void PulseConnection::stateChanged()
{
    signal();
    if (m_stateListener)
        m_stateListener();
}

void PulseConnection::setStateListener(std::function<void()> listener)
{
    m_stateListener = std::move(listener);
}

bool PulseConnection::connectNewContext(QString* error)
{
    dropContext();
    const QByteArray clientName = QCoreApplication::applicationName().toUtf8();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop),
                               clientName.isEmpty() ? "Quorvellantis" : clientName.constData());
    if (!m_context) {
        if (error)
            *error = CaptureReasons::clientNotStarted;
        return false;
    }
    pa_context_set_state_callback(m_context, contextStateChanged, this);
    // No autospawn: a desktop without a running sound server must get a
    // clear error, not a daemon started behind its back.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (error)
            *error = lastError();
        dropContext();
        return false;
    }
    return true;
}

PulseConnection::ServerState PulseConnection::serverState(QString* error) const
{
    if (!m_mainloop) {
        if (error)
            *error = CaptureReasons::clientNotStarted;
        return ServerState::failed;
    }
    if (!m_context) {
        if (error)
            *error = lastError();
        return ServerState::failed;
    }
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY)
        return ServerState::ready;
    if (PA_CONTEXT_IS_GOOD(state))
        return ServerState::connecting;
    if (error)
        *error = lastError();
    return ServerState::failed;
}

PulseConnection::ServerState PulseConnection::startConnecting(QString* error)
{
    if (!m_mainloop) {
        if (error)
            *error = CaptureReasons::clientNotStarted;
        return ServerState::failed;
    }
    if (m_context && serverState(nullptr) != ServerState::failed)
        return serverState(error);
    if (!connectNewContext(error))
        return ServerState::failed;
    return serverState(error);
}

pa_context* PulseConnection::ensureConnected(QString* error, ConnectFailure* failure)
{
    if (failure)
        *failure = ConnectFailure::unreachable;
    if (!m_mainloop) {
        if (error)
            *error = CaptureReasons::clientNotStarted;
        return nullptr;
    }
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return m_context;
    // Several threads may ask at once: an attempt still under way is waited
    // for, not replaced, so no caller loses the context it waits on.
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        if (!connectNewContext(error))
            return nullptr;
    }
    // Held, so its state can still be read after another caller gave up on
    // it and dropped it while this one waited.
    pa_context* attempt = pa_context_ref(m_context);
    const auto settled = [attempt] {
        const pa_context_state_t state = pa_context_get_state(attempt);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    const bool inTime = waitFor(settled, kServerTimeout);
    const pa_context_state_t state = pa_context_get_state(attempt);
    const QString attemptError = QString::fromUtf8(pa_strerror(pa_context_errno(attempt)));
    const bool current = attempt == m_context; // compared while held: the address is not reused
    pa_context_unref(attempt);
    if (state == PA_CONTEXT_READY && current)
        return m_context;
    // Terminated: another caller's time ran out and it dropped the attempt;
    // the server did not answer in time for this one either.
    const bool notAnswering = !inTime || state == PA_CONTEXT_TERMINATED;
    if (error)
        *error = notAnswering ? CaptureReasons::serverTimeout : attemptError;
    if (failure && notAnswering)
        *failure = ConnectFailure::notAnswering;
    if (current)
        dropContext();
    return nullptr;
}

} // namespace qrv::pulse
