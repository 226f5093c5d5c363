// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/SoundPlayer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QSoundEffect;
class QTemporaryDir;

namespace qrv {

// The app's sound player: the short WAV sounds compiled in under
// ":/sounds/<name>.wav", played with Qt Multimedia's sound effects on the
// default output of the sound server. Copies overlap: a volume above 1 is
// played as several copies at once.
//
// Copies asked for in one turn of the event loop are mixed into one stream
// before anything is played: their samples are summed (each at its volume,
// clipped to the 16-bit range as the sound server's mixer clips), written to
// a file of its own and played by one effect. Separate effects would each
// load their file and open their own stream when they get to it, and on a
// busy machine those moments drift apart by a good part of the sound, so the
// user would hear an echo rather than one louder sound. A copy asked for in a
// later turn starts a stream of its own and overlaps the ones playing.
// A stream is released when it has played, when it fails to load, or at the
// latest kLateEndLimit after its sound should have ended.
// At most kMaxCopies copies are pending or playing at once; more are
// skipped (play() returns false).
//
// Qt Multimedia closes an effect's stream as soon as the last bytes are
// handed to the sound server, and a sound shorter than the server's buffer
// is then never heard (the server has not started the stream yet). Each
// stream therefore carries kTrailingSilence of silence after the sound.
//
// Main thread only; it must outlive nothing it plays (effects are its
// children and stop with it).
class SoundEffectPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoundEffectPlayer)
public:
    static constexpr int kMaxCopies = 16;
    static constexpr std::chrono::milliseconds kTrailingSilence{400};
    // How long after its sound should have ended a stream is released even
    // when Qt never reports its end.
    static constexpr std::chrono::milliseconds kLateEndLimit{10000};

    explicit SoundEffectPlayer(QObject* parent = nullptr);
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

    const Samples* samples(const QString& name);
    // Mixes and starts every copy asked for since the last turn.
    void startPending();
    // Writes `copies` of a sound at the given volumes as one padded WAV file.
    std::optional<QUrl> writeMix(const Samples& sound, const QList<float>& volumes);
    void release(QSoundEffect* effect);

    std::unique_ptr<QTemporaryDir> m_mixes;
    QHash<QString, Samples> m_samples;
    // Copies asked for in this turn, by sound, in the order asked.
    QList<std::pair<QString, QList<float>>> m_pending;
    int m_pendingCopies = 0;
    int m_playingCopies = 0;
    quint64 m_mixSerial = 0;
};

} // namespace qrv
