// SPDX-License-Identifier: MIT
#include "platform/pulse/PulsePlaybackStream.h"

#include "platform/AudioSourceBackend.h"
#include "platform/pulse/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <algorithm>

namespace qrv::pulse {

PulsePlaybackStream::PulsePlaybackStream(std::shared_ptr<PulseConnection> connection, QByteArray samples,
                                         std::function<void()> onEnded)
    : m_connection(std::move(connection)), m_samples(std::move(samples)), m_onEnded(std::move(onEnded))
{}

std::unique_ptr<PulsePlaybackStream> PulsePlaybackStream::start(std::shared_ptr<PulseConnection> connection,
                                                                QByteArray samples, int sampleRate, int channels,
                                                                std::function<void()> onEnded, QString* error)
{
    PulseConnection::Lock lock(*connection);
    pa_context* context = connection->ensureConnected(error);
    if (!context)
        return nullptr;
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(std::max(0, sampleRate));
    spec.channels = static_cast<uint8_t>(std::clamp(channels, 0, 255));
    if (!pa_sample_spec_valid(&spec) || samples.isEmpty()) {
        if (error)
            *error = CaptureReasons::invalidFormat;
        return nullptr;
    }

    std::unique_ptr<PulsePlaybackStream> self(
        new PulsePlaybackStream(connection, std::move(samples), std::move(onEnded)));
    self->m_stream = pa_stream_new(context, "Sound", &spec, nullptr);
    if (!self->m_stream) {
        if (error)
            *error = connection->lastError();
        return nullptr;
    }
    connection->adoptStream(self->m_stream, PulseConnection::StreamDirection::playback);
    pa_stream_set_state_callback(self->m_stream, &PulsePlaybackStream::stateChanged, self.get());
    pa_stream_set_write_callback(self->m_stream, &PulsePlaybackStream::writable, self.get());
    // The server's own buffer sizes; a sound shorter than its start
    // threshold starts when the stream is drained.
    if (pa_stream_connect_playback(self->m_stream, nullptr, nullptr, pa_stream_flags_t(0), nullptr, nullptr) < 0) {
        if (error)
            *error = connection->lastError();
        return nullptr; // the destructor releases the stream
    }
    return self;
}

PulsePlaybackStream::~PulsePlaybackStream()
{
    if (!m_stream)
        return;
    PulseConnection::Lock lock(*m_connection);
    if (m_drain) {
        if (pa_operation_get_state(m_drain) == PA_OPERATION_RUNNING)
            pa_operation_cancel(m_drain);
        pa_operation_unref(m_drain);
        m_drain = nullptr;
    }
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    m_connection->releaseStream(m_stream);
    m_stream = nullptr;
}

void PulsePlaybackStream::stateChanged(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<PulsePlaybackStream*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY)
        self->m_made = true;
    if (state == PA_STREAM_FAILED && !self->m_made)
        self->m_connection->abandonUnansweredStream(stream);
    if (!PA_STREAM_IS_GOOD(state))
        self->end();
}

void PulsePlaybackStream::writable(pa_stream*, size_t bytes, void* userdata)
{
    static_cast<PulsePlaybackStream*>(userdata)->write(bytes);
}

void PulsePlaybackStream::drained(pa_stream*, int, void* userdata)
{
    // Played to the end or not (the stream went away meanwhile): over.
    static_cast<PulsePlaybackStream*>(userdata)->end();
}

void PulsePlaybackStream::write(size_t bytes)
{
    const auto left = static_cast<size_t>(m_samples.size() - m_written);
    const size_t count = std::min(bytes, left) / 2 * 2; // whole samples
    if (count > 0) {
        if (pa_stream_write(m_stream, m_samples.constData() + m_written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            end();
            return;
        }
        m_written += static_cast<qsizetype>(count);
    }
    if (m_written >= m_samples.size() / 2 * 2 && !m_drain && !m_ended) {
        // Every sample is with the server: the stream ends once it has
        // played them (draining also starts a stream still waiting to fill
        // its buffer).
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        m_drain = pa_stream_drain(m_stream, &PulsePlaybackStream::drained, this);
        if (!m_drain)
            end();
    }
}

void PulsePlaybackStream::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_onEnded)
        m_onEnded();
}

} // namespace qrv::pulse
