// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;
struct pa_source_output_info;
struct pa_sink_input_info;
struct timeval;

namespace qrv::pulse {

// One connection to the PulseAudio server: a threaded main loop and a
// context on it.
//
// Threading rules:
// - The main loop runs its own thread ("the PulseAudio thread"); every
//   libpulse callback of this connection and of its streams runs there with
//   the main-loop lock held.
// - Every other thread must hold the lock (Lock below) around any libpulse
//   call on this connection or its streams. The lock is recursive for the
//   thread that holds it, but it must never be taken on the PulseAudio
//   thread itself, so callbacks never call lock() or the blocking helpers.
// - waitFor() blocks the calling thread (lock held) until a condition set
//   by a callback becomes true or the deadline passes; callbacks wake it
//   with signal().
// - When the server goes away the context fails; ensureConnected() then
//   builds a new context, so a later call reaches a restarted server.
class PulseConnection final {
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    class Lock final {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseConnection& m_connection;
    };

    // Why ensureConnected() gave no context.
    enum class ConnectFailure { unreachable, notAnswering };
    // Lock held. Connects (or reconnects after a failure) and waits until the
    // context is ready. Returns the context, or nullptr with `error` and
    // `failure` set: notAnswering when the server took the connection but
    // did not answer in time.
    pa_context* ensureConnected(QString* error, ConnectFailure* failure = nullptr);

    // Where the connection stands, as far as it can be told without waiting.
    enum class ServerState { ready, connecting, failed };
    // Lock held. Never waits: `failed` (with `error` set) when there is no
    // connection or it broke.
    ServerState serverState(QString* error) const;
    // Lock held. Never waits: starts connecting (or reconnecting after a
    // failure) unless the connection is ready or an attempt is under way,
    // and says where it stands. A hung server leaves it connecting.
    ServerState startConnecting(QString* error);
    // Lock held. `listener` runs on the PulseAudio thread, with the lock
    // held, each time the connection's state changes; it must only hand the
    // news over (a queued call). Empty removes it: after that it never runs.
    void setStateListener(std::function<void()> listener);
    // PulseAudio thread: the context's state changed.
    void stateChanged();

    // Lock held. Waits until `done` is true, `limit` passed or the waits
    // were interrupted; returns `done()`.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // Any thread but a PulseAudio thread; for the quit. Every wait of every
    // connection, running now or started later, gives up at once, as if the
    // server had not answered in time, so no thread stays inside libpulse
    // waiting for a server that hangs while the app's objects go.
    static void interruptAllWaits();

    // PulseAudio thread (from a callback): wakes every waitFor().
    void signal();

    // Lock held: `stream`, just made on this connection's context, is one of
    // the connection's own until releaseStream() lets go of it. Every stream
    // of the connection is made known this way, so that the ending of given-up
    // streams (abandonUnansweredStream()) spares it.
    enum class StreamDirection { record, playback };
    void adoptStream(pa_stream* stream, StreamDirection direction);

    // Lock held: lets go of a stream of this connection whose other
    // callbacks are already cleared. One the server has not answered yet (it
    // may hang) is kept until the server does and ended then, so no stream
    // the server makes late is left on it; a connection that goes first
    // fails it, which ends it too. When libpulse stops waiting for the answer
    // first (its own reply limit, 30 s), the stream can no longer be
    // followed: see abandonUnansweredStream().
    void releaseStream(pa_stream* stream);

    // PulseAudio thread: `stream` of this connection failed while its
    // opening was still unanswered. When libpulse gave up waiting for the
    // server (PA_ERR_TIMEOUT), the server may still make the stream once it
    // answers again, and libpulse would neither see nor end it. The
    // connection then asks the server which streams it holds for this client
    // (the question waits behind the given-up opening, so the answer comes
    // once the server has made it) and ends those that are none of the
    // connection's own streams: only what the app gave up on. Its own
    // streams, running or still being opened (a press waiting in its own
    // window, the level meter, a sound), go on on the same connection. Any
    // other failure leaves things as they are.
    void abandonUnansweredStream(pa_stream* stream);

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    // Lock held: the current context, whatever its state (null before the
    // first connection and after a failed one was dropped).
    pa_context* context() const { return m_context; }

    // Lock held: the text of the context's last error.
    QString lastError() const;

    static constexpr std::chrono::milliseconds kServerTimeout{5000};

private:
    // PulseAudio thread: the callback of a stream released unanswered.
    static void endOnceSettled(pa_stream* stream, void* userdata);
    static void sweepTimerFired(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* userdata);
    // PulseAudio thread: one entry of a listing of the server's record
    // streams (pa_source_output_info) or playback streams (pa_sink_input_info).
    template <typename Info, StreamDirection direction>
    static void streamListed(pa_context* context, const Info* info, int eol, void* userdata);
    // Lock held: the stream is no longer the connection's own.
    void forgetStream(pa_stream* stream);
    // PulseAudio thread (or lock held): asks for the server's streams of
    // this client after `delay`.
    void scheduleSweep(std::chrono::milliseconds delay);
    // PulseAudio thread: asks the server which streams it holds for this
    // client, unless a question is still out.
    void sweep();
    // PulseAudio thread: one of the two answers of a sweep came (`index` is
    // a stream of this client, or absent at the end of the list; `failed`
    // when the list could not be had).
    void swept(StreamDirection direction, std::optional<uint32_t> index, bool failed);
    // PulseAudio thread: both answers came; ends the server's streams that
    // are not the connection's own.
    void endStreamsNotOurs();

    void dropContext();
    // Lock held: a new context, connecting; false with `error` set.
    bool connectNewContext(QString* error);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::function<void()> m_stateListener;

    // The streams made on the context and not let go of yet.
    struct OwnStream {
        pa_stream* stream;
        StreamDirection direction;
    };
    std::vector<OwnStream> m_streams;
    // The ending of given-up streams: wanted until the server's answer has
    // been acted on; its timer, its questions out and what they found.
    bool m_sweepWanted = false;
    bool m_sweepAgain = false;
    bool m_sweepFailed = false;
    int m_sweepAnswersOut = 0;
    pa_time_event* m_sweepTimer = nullptr;
    std::vector<uint32_t> m_serverRecordStreams;
    std::vector<uint32_t> m_serverPlaybackStreams;
};

} // namespace qrv::pulse
