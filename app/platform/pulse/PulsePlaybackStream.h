// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct pa_operation;
struct pa_stream;

namespace qrv::pulse {

class PulseConnection;

// Plays one buffer of 16-bit samples on the sound server's default output,
// once, and says when it is over.
//
// Threading rules: start() and the destructor run on any thread but the
// PulseAudio thread and take the connection's lock themselves. `onEnded`
// runs once on the PulseAudio thread with that lock held, when the server
// has played every sample or the stream failed; it must only hand the news
// over (a queued call), never wait on another thread or destroy the stream.
// After the destructor returned, no callback of this stream runs again.
class PulsePlaybackStream final {
public:
    // Connects to the server (waiting, at most PulseConnection::kServerTimeout,
    // when it is not connected yet) and starts the stream; the samples are
    // handed over as the server asks for them. Null with `error` set when
    // the server or the stream refused.
    static std::unique_ptr<PulsePlaybackStream> start(std::shared_ptr<PulseConnection> connection, QByteArray samples,
                                                      int sampleRate, int channels, std::function<void()> onEnded,
                                                      QString* error);
    ~PulsePlaybackStream();
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

private:
    PulsePlaybackStream(std::shared_ptr<PulseConnection> connection, QByteArray samples, std::function<void()> onEnded);

    static void stateChanged(pa_stream* stream, void* userdata);
    static void writable(pa_stream* stream, size_t bytes, void* userdata);
    static void drained(pa_stream* stream, int success, void* userdata);

    void write(size_t bytes);
    void end();

    std::shared_ptr<PulseConnection> m_connection;
    QByteArray m_samples;
    qsizetype m_written = 0;
    std::function<void()> m_onEnded;
    pa_stream* m_stream = nullptr;
    pa_operation* m_drain = nullptr;
    bool m_ended = false;
    bool m_made = false; // the server answered the opening
};

} // namespace qrv::pulse
