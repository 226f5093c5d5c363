// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace qrv {

class AudioCaptureStream;
class CaptureInputOpener;

// The one opening of the input shortly after launch, so that the first
// recording does not wait for a device that wakes up slowly: the input
// chosen for the user's choice is opened for 150 ms and closed, at most once
// per process, also when it fails. It is skipped (and may run later) while
// the input is busy or no sound server answers.
//
// Threads: the owner's thread (the main thread); the stream is opened on a
// thread of its own.
class InputWarmUp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InputWarmUp)
public:
    static constexpr int kMilliseconds = 150;

    // `inputBusy` says whether a recording or the level meter has the input.
    InputWarmUp(CaptureInputOpener& opener, std::function<bool()> inputBusy, QObject* parent = nullptr);
    ~InputWarmUp() override;

    void run(const QString& uid);
    bool hasRun() const { return m_hasRun; }
    bool isRunning() const { return m_running; }
    // A recording takes the input: a warm-up under way ends now and counts
    // as done.
    void giveWay();

signals:
    void finished();

private:
    void finish();

    CaptureInputOpener& m_opener;
    std::function<bool()> m_inputBusy;
    std::unique_ptr<AudioCaptureStream> m_stream;
    quint64 m_generation = 0; // tags a warm-up waiting for the server
    QTimer m_timer;
    bool m_hasRun = false;
    bool m_running = false;
};

} // namespace qrv
