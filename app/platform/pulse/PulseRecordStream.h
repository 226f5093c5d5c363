// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioSourceBackend.h"

#include <atomic>
#include <memory>

struct pa_context;
struct pa_operation;
struct pa_source_info;
struct pa_stream;

namespace qrv::pulse {

class PulseConnection;

// A PulseAudio record stream delivering 32-bit float samples.
//
// Threading rules: open() and the destructor run on any thread but the
// PulseAudio thread and take the connection's lock themselves. The sample
// and failure callbacks run on the PulseAudio thread with that lock held;
// they must copy the samples and hand them over (a queue, a queued signal),
// never wait on another thread. After the destructor returned, no callback
// of this stream runs again. A stream whose opening the server has not
// answered yet (it gave up waiting) is ended as soon as the server answers,
// so a server that hangs and wakes again is left no stream of ours. An
// output's monitor is never recorded: a stream that opens on one fails to
// open (NoMicrophone), and one the server moves to one (its microphone went
// away and only the monitor is left) reports a failure and hands nothing on
// from it. A stream opened on a named source records that source only: a
// move to any other (the server rescues the stream of a microphone that was
// unplugged onto another one) reports a failure too. A stream on the
// default input that moves to another microphone goes on and says which.
class PulseRecordStream final : public AudioCaptureStream {
public:
    // Opens the stream and waits until it runs or fails.
    static CaptureOpenResult open(std::shared_ptr<PulseConnection> connection, const QString& sourceName,
                                  const CaptureFormat& format, CaptureCallbacks callbacks);
    ~PulseRecordStream() override;

    int overflowCount() const override { return m_overflows.load(); }

private:
    PulseRecordStream(std::shared_ptr<PulseConnection> connection, CaptureCallbacks callbacks, int channels);

    static void stateChanged(pa_stream* stream, void* userdata);
    static void readable(pa_stream* stream, size_t bytes, void* userdata);
    static void overflowed(pa_stream* stream, void* userdata);
    static void moved(pa_stream* stream, void* userdata);
    static void movedSourceDescribed(pa_context* context, const pa_source_info* info, int eol, void* userdata);

    void deliver();
    void reportFailure(const QString& reason);

    std::shared_ptr<PulseConnection> m_connection;
    CaptureCallbacks m_callbacks;
    int m_channels = 1;
    pa_stream* m_stream = nullptr;
    bool m_running = false; // READY was reached; later failures are reported
    bool m_failureReported = false;
    std::vector<float> m_silence;        // stands in for holes the server reports
    pa_operation* m_moveCheck = nullptr; // asks what the source is that the stream was moved to
    bool m_holdSamples = false;          // until that answer comes
    bool m_onMonitor = false;            // moved to an output's monitor (or off its source): nothing more is handed on
    QByteArray m_source;                 // the source asked for by name; empty for the default input
    std::atomic<int> m_overflows{0};
};

} // namespace qrv::pulse
