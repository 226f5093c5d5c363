// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace qrv {

class AudioSourceBackend;
class AudioSourceWatch;

// The sound server's news for the whole app, on one connection: made once
// where the app is composed and handed to everything that follows the
// server's inputs (the permission monitor's microphone reading, the
// recorder's device list and, through the list, the level meter). With no
// server it waits without waking and follows one that comes back at once
// (see the backend's watch).
//
// Threading: made, used and destroyed on one thread (the main thread);
// changed() comes on it. Once it is destroyed nothing of it runs any more.
class SoundServerWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoundServerWatch)
public:
    // Starts a watch with the callback it is to call, on any thread,
    // whenever there is news (the shape of the backend's watchSources()).
    using StartWatch = std::function<std::unique_ptr<AudioSourceWatch>(std::function<void()> changed)>;

    explicit SoundServerWatch(const StartWatch& start, QObject* parent = nullptr);
    // The watch of `backend` (a test's own, or a fake's).
    explicit SoundServerWatch(AudioSourceBackend& backend, QObject* parent = nullptr);
    ~SoundServerWatch() override;

    // Whether the server is followed at all (a backend may not watch).
    bool isWatching() const { return m_watch != nullptr; }

signals:
    // The capture sources, the default input or the server itself (gone,
    // back) may have changed. A burst of news comes as one signal.
    void changed();

private:
    void start(const StartWatch& start);

    std::atomic<bool> m_queued{false};
    std::unique_ptr<AudioSourceWatch> m_watch;
};

} // namespace qrv
