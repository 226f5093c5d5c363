// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>
#include <functional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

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

    // Lock held: lets go of a stream of this connection whose other
    // callbacks are already cleared. One the server has not answered yet (it
    // may hang) is kept until the server does and ended then, so no stream
    // the server makes late is left on it; a connection that goes first
    // fails it, which ends it too. When libpulse stops waiting for the answer
    // first (its own reply limit, 30 s), the stream can no longer be
    // followed: the connection is dropped then (see abandonUnansweredStream()).
    void releaseStream(pa_stream* stream);

    // PulseAudio thread: `stream` of this connection failed while its
    // opening was still unanswered. When libpulse gave up waiting for the
    // server (PA_ERR_TIMEOUT), the server may still make the stream once it
    // answers again, and libpulse would neither see nor end it: the
    // connection is dropped instead (on the next turn of the loop, outside
    // libpulse's callbacks), so the server ends every stream it holds for
    // it, and the next call connects afresh. Any other failure leaves the
    // connection as it is.
    void abandonUnansweredStream(pa_stream* stream);

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }

    // Lock held: the text of the context's last error.
    QString lastError() const;

    static constexpr std::chrono::milliseconds kServerTimeout{5000};

private:
    void dropContext();
    // Lock held: a new context, connecting; false with `error` set.
    bool connectNewContext(QString* error);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::function<void()> m_stateListener;
};

} // namespace qrv::pulse
