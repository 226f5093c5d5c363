// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/SoundPlayer.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace qrv {

// The app's sound player: the short WAV sounds compiled in under
// ":/sounds/<name>.wav", played with Qt Multimedia's sound effects on the
// default output of the sound server. Each play() starts a copy of its own,
// so copies overlap (a volume above 1 is played as several copies at once);
// a copy is released when it has played, or when it fails to load. At most
// kMaxCopies play at once; more are skipped (play() returns false).
//
// Qt Multimedia closes an effect's stream as soon as the last bytes are
// handed to the sound server, and a sound shorter than the server's buffer
// is then never heard (the server has not started the stream yet). Each
// sound is therefore played from a copy with kTrailingSilence of silence
// after it, written once per player to a temporary folder of its own.
//
// Main thread only; it must outlive nothing it plays (copies are its
// children and stop with it).
class SoundEffectPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoundEffectPlayer)
public:
    static constexpr int kMaxCopies = 16;
    static constexpr std::chrono::milliseconds kTrailingSilence{400};

    explicit SoundEffectPlayer(QObject* parent = nullptr);
    ~SoundEffectPlayer() override;

    // `volume` is clamped to 0...1; a volume of 0 plays nothing and counts
    // as played. False when the sound is unknown or too many copies play.
    bool play(const QString& name, float volume) override;

    // How many copies are loading or playing now.
    int copiesInFlight() const;

    // Where a named sound is read from.
    static QString resourcePath(const QString& name);

private:
    // The padded copy of a sound; nothing when it cannot be read or written.
    std::optional<QUrl> playableCopy(const QString& name);

    std::unique_ptr<QTemporaryDir> m_copies;
    QHash<QString, QUrl> m_copyUrls;
};

} // namespace qrv
