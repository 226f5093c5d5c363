// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/SoundPlayer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace qrv {

namespace pulse {
class PulseConnection;
class PulsePlaybackStream;
} // namespace pulse

// The app's sound player: the short WAV sounds compiled in under
// ":/sounds/<name>.wav", played on the default output of the sound server
// through a PulseAudio connection of its own. Copies overlap: a volume above
// 1 is played as several copies at once.
//
// Copies asked for in one turn of the event loop are mixed into one stream
// before anything is played: their samples are summed (each at its volume,
// clipped to the 16-bit range as the sound server's mixer clips) and played
// by one stream. Separate streams each start when the server gets to them,
// and on a busy machine those moments drift apart by a good part of the
// sound, so the user would hear an echo rather than one louder sound. A copy
// asked for in a later turn starts a stream of its own and overlaps the
// ones playing.
// Nothing here waits for the sound server: connecting to it goes on in the
// background, and copies asked for meanwhile wait for the connection, at most
// kServerWaitLimit; a copy the server cannot take by then (a hung server) is
// skipped, as is one whose server cannot be reached at all.
// A stream is released when the server has played it, when it fails, or at
// the latest kLateEndLimit after its sound should have ended.
// At most kMaxCopies copies are pending or playing at once; more are
// skipped (play() returns false).
//
// Main thread only; it must outlive nothing it plays (its streams stop with
// it).
class SoundEffectPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoundEffectPlayer)
public:
    static constexpr int kMaxCopies = 16;
    // How long after its sound should have ended a stream is released even
    // when the server never reports its end.
    static constexpr std::chrono::milliseconds kLateEndLimit{10000};
    // How long a copy may wait for the connection to the sound server.
    static constexpr std::chrono::milliseconds kServerWaitLimit{2000};

    // Runs `work` once after `delay` on the player's thread, unless `context`
    // is gone by then. The default uses a Qt timer; tests pass their own.
    using Scheduler =
        std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)>;

    explicit SoundEffectPlayer(QObject* parent = nullptr);
    explicit SoundEffectPlayer(Scheduler scheduler, QObject* parent = nullptr);
    ~SoundEffectPlayer() override;

    // `volume` is clamped to 0...1; a volume of 0 plays nothing and counts
    // as played. False when the sound is unknown or too many copies play.
    bool play(const QString& name, float volume) override;

    // How many copies are waiting for the end of this turn, loading or
    // playing now.
    int copiesInFlight() const;

    // Where a named sound is read from.
    static QString resourcePath(const QString& name);

private:
    // A sound's 16-bit samples as read from its resource.
    struct Samples {
        QByteArray data;
        int sampleRate = 0;
        int channels = 0;
    };

    // A stream playing, and how many copies it stands for. Without a stream
    // it waits for the connection to the server, with its mixed samples.
    struct Playing {
        std::unique_ptr<pulse::PulsePlaybackStream> stream;
        int copies = 0;
        QByteArray waitingSamples;
        int sampleRate = 0;
        int channels = 0;
    };

    const Samples* samples(const QString& name);
    // Mixes and starts every copy asked for since the last turn.
    void startPending();
    // Copies of a sound at the given volumes, summed.
    static QByteArray mix(const Samples& sound, const QList<float>& volumes);
    // Stops a stream that has ended (or not in time) and frees its place;
    // nothing when it went already.
    void release(quint64 id);
    // Connects when needed and starts the streams of the copies waiting for
    // the server; drops them when it cannot be reached. `connect` says
    // whether a new connection attempt may begin.
    void startWaiting(bool connect);
    // A copy that still waits for the server: skipped.
    void giveUp(quint64 id);

    Scheduler m_schedule;
    std::shared_ptr<pulse::PulseConnection> m_connection; // made at the first sound
    std::map<quint64, Playing> m_playing;
    quint64 m_nextId = 0;
    QHash<QString, Samples> m_samples;
    // Copies asked for in this turn, by sound, in the order asked.
    QList<std::pair<QString, QList<float>>> m_pending;
    int m_pendingCopies = 0;
};

} // namespace qrv
