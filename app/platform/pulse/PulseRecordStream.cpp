// SPDX-License-Identifier: MIT
#include "platform/pulse/PulseRecordStream.h"

#include "platform/pulse/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <algorithm>
#include <chrono>

namespace qrv::pulse {

namespace {

// What the server says of the source a stream records from.
struct SourceDescription {
    PulseConnection* connection = nullptr;
    bool done = false;
    bool found = false;
    bool monitor = false;
};

void sourceDescribed(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SourceDescription*>(userdata);
    if (info) {
        query->found = true;
        query->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    }
    if (eol != 0) {
        query->done = true;
        query->connection->signal();
    }
}

} // namespace

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseConnection> connection, CaptureCallbacks callbacks,
                                     int channels)
    : m_connection(std::move(connection)), m_callbacks(std::move(callbacks)), m_channels(std::max(1, channels))
{}

CaptureOpenResult PulseRecordStream::open(std::shared_ptr<PulseConnection> connection, const QString& sourceName,
                                          const CaptureFormat& format, CaptureCallbacks callbacks)
{
    CaptureOpenResult result;
    PulseConnection::Lock lock(*connection);
    QString error;
    PulseConnection::ConnectFailure connectFailure = PulseConnection::ConnectFailure::unreachable;
    pa_context* context = connection->ensureConnected(&error, &connectFailure);
    if (!context) {
        result.failure = connectFailure == PulseConnection::ConnectFailure::notAnswering
                             ? CaptureOpenFailure::ServerNotAnswering
                             : CaptureOpenFailure::ServerUnreachable;
        result.detail = error;
        return result;
    }

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = static_cast<uint32_t>(format.sampleRate);
    spec.channels = static_cast<uint8_t>(format.channels);
    if (!pa_sample_spec_valid(&spec)) {
        result.failure = CaptureOpenFailure::StreamRefused;
        result.detail = CaptureReasons::invalidFormat;
        return result;
    }

    std::unique_ptr<PulseRecordStream> self(new PulseRecordStream(connection, std::move(callbacks), format.channels));
    self->m_stream = pa_stream_new(context, "Dictation", &spec, nullptr);
    if (!self->m_stream) {
        result.failure = CaptureOpenFailure::StreamRefused;
        result.detail = connection->lastError();
        return result;
    }
    connection->adoptStream(self->m_stream, PulseConnection::StreamDirection::record);
    // A stream that fails because the connection went is not refused by the
    // server: the server stopped answering on it (or went away).
    const auto refused = [context, &connection](CaptureOpenResult& failed) {
        failed.detail = connection->lastError();
        failed.failure = PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ? CaptureOpenFailure::StreamRefused
                                                                           : CaptureOpenFailure::ServerNotAnswering;
        return std::move(failed);
    };
    pa_stream_set_state_callback(self->m_stream, &PulseRecordStream::stateChanged, self.get());

    pa_buffer_attr attr{};
    // The server keeps up to its own maximum (seconds of audio) when the
    // client falls behind, so a busy moment delays samples instead of
    // losing them.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(std::max(1, format.fragmentFrames)) * pa_frame_size(&spec);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);

    const QByteArray device = sourceName.toUtf8();
    if (pa_stream_connect_record(self->m_stream, device.isEmpty() ? nullptr : device.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY)
        < 0)
        return refused(result); // the destructor releases the stream

    pa_stream* stream = self->m_stream;
    const auto deadline = std::chrono::steady_clock::now() + PulseConnection::kServerTimeout;
    const auto timeLeft = [deadline] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    const bool settled = connection->waitFor(
        [stream] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        timeLeft());
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (settled)
            return refused(result);
        // Not settled: the server took the request and said nothing more.
        // The stream is ended once it does (see releaseStream()).
        result.failure = CaptureOpenFailure::ServerNotAnswering;
        result.detail = CaptureReasons::serverTimeout;
        return result;
    }

    // The source the server chose is looked at before any sample is handed
    // on: the default input may be an output's monitor (all that is left
    // when no microphone is connected), which would record the speakers.
    SourceDescription query;
    query.connection = connection.get();
    pa_operation* described = pa_context_get_source_info_by_index(context, pa_stream_get_device_index(stream),
                                                                  sourceDescribed, &query);
    if (!described)
        return refused(result);
    if (!connection->waitFor([&query] { return query.done; }, timeLeft())) {
        // The callback must not run into a query that is gone.
        pa_operation_cancel(described);
        pa_operation_unref(described);
        result.failure = CaptureOpenFailure::ServerNotAnswering;
        result.detail = CaptureReasons::serverTimeout;
        return result;
    }
    pa_operation_unref(described);
    if (!query.found)
        return refused(result); // gone again as it was looked at
    if (query.monitor) {
        result.failure = CaptureOpenFailure::NoMicrophone;
        result.detail = CaptureReasons::monitorSource;
        return result; // the destructor ends the stream; nothing was read from it
    }

    self->m_running = true;
    self->m_source = device;
    pa_stream_set_read_callback(stream, &PulseRecordStream::readable, self.get());
    pa_stream_set_moved_callback(stream, &PulseRecordStream::moved, self.get());
    pa_stream_set_overflow_callback(stream, &PulseRecordStream::overflowed, self.get());
    // Samples that arrived between READY and now are read at once.
    if (pa_stream_readable_size(stream) > 0)
        self->deliver();
    result.stream = std::move(self);
    return result;
}

PulseRecordStream::~PulseRecordStream()
{
    if (!m_stream)
        return;
    PulseConnection::Lock lock(*m_connection);
    if (m_moveCheck) {
        pa_operation_cancel(m_moveCheck);
        pa_operation_unref(m_moveCheck);
        m_moveCheck = nullptr;
    }
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    m_connection->releaseStream(m_stream);
    m_stream = nullptr;
}

void PulseRecordStream::stateChanged(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<PulseRecordStream*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    self->m_connection->signal();
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        // A failure while opening is reported by open(), not here.
        pa_context* context = pa_stream_get_context(stream);
        QString reason = QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_UNKNOWN));
        self->reportFailure(reason);
    }
}

void PulseRecordStream::readable(pa_stream*, size_t, void* userdata)
{
    static_cast<PulseRecordStream*>(userdata)->deliver();
}

void PulseRecordStream::overflowed(pa_stream*, void* userdata)
{
    static_cast<PulseRecordStream*>(userdata)->m_overflows.fetch_add(1);
}

void PulseRecordStream::moved(pa_stream* stream, void* userdata)
{
    // The server moved the stream to another source: its microphone went
    // away and the server chose another input, or the user moved it. Until
    // the new source is known not to be an output's monitor its samples are
    // held back.
    auto* self = static_cast<PulseRecordStream*>(userdata);
    if (self->m_moveCheck) {
        pa_operation_cancel(self->m_moveCheck);
        pa_operation_unref(self->m_moveCheck);
        self->m_moveCheck = nullptr;
    }
    if (!self->m_source.isEmpty()) {
        // The chosen microphone is recorded, no other: wherever the server
        // moved the stream, the recording from it is over.
        const char* now = pa_stream_get_device_name(stream);
        if (now && self->m_source == QByteArray(now))
            return; // moved back to it
        self->m_onMonitor = true;
        self->m_holdSamples = false;
        self->reportFailure(CaptureReasons::chosenSourceGone);
        return;
    }
    self->m_holdSamples = true;
    self->m_moveCheck = pa_context_get_source_info_by_index(pa_stream_get_context(stream),
                                                            pa_stream_get_device_index(stream),
                                                            &PulseRecordStream::movedSourceDescribed, self);
    if (!self->m_moveCheck) {
        self->m_onMonitor = true; // cannot be told: nothing more is recorded
        self->reportFailure(QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream)))));
    }
}

void PulseRecordStream::movedSourceDescribed(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* self = static_cast<PulseRecordStream*>(userdata);
    if (info) {
        self->m_onMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        const QString description = QString::fromUtf8(info->description ? info->description
                                                                        : (info->name ? info->name : ""));
        if (!self->m_onMonitor && !self->m_failureReported && self->m_callbacks.onMoved)
            self->m_callbacks.onMoved(description);
    }
    if (eol == 0)
        return;
    if (!info && eol < 0)
        self->m_onMonitor = true; // the source went again: nothing more is recorded from the move
    pa_operation_unref(self->m_moveCheck);
    self->m_moveCheck = nullptr;
    self->m_holdSamples = false;
    if (self->m_onMonitor)
        self->reportFailure(CaptureReasons::monitorSource);
    self->deliver();
}

void PulseRecordStream::deliver()
{
    if (m_holdSamples)
        return;
    if (m_onMonitor) {
        // What the speakers play is never handed on.
        while (pa_stream_readable_size(m_stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
                return;
            pa_stream_drop(m_stream);
        }
        return;
    }
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(m_channels);
    while (pa_stream_readable_size(m_stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0) {
            reportFailure(QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(m_stream)))));
            return;
        }
        if (bytes == 0)
            return; // nothing buffered after all
        const std::size_t frames = bytes / frameBytes;
        if (m_callbacks.onSamples && frames > 0) {
            if (data) {
                m_callbacks.onSamples(static_cast<const float*>(data), frames);
            } else {
                // A hole: the server lost these samples. Silence of the same
                // length keeps the timing of everything after it.
                m_silence.assign(frames * static_cast<std::size_t>(m_channels), 0.0f);
                m_callbacks.onSamples(m_silence.data(), frames);
            }
        }
        pa_stream_drop(m_stream);
    }
}

void PulseRecordStream::reportFailure(const QString& reason)
{
    if (!m_running || m_failureReported || !m_callbacks.onFailure)
        return;
    m_failureReported = true;
    m_callbacks.onFailure(reason);
}

} // namespace qrv::pulse
