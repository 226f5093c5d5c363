// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qrv {

class AudioCaptureStream;
class CaptureBlockProcessor;
class CaptureInputOpener;
class MicrophoneList;
struct CaptureControls;

// The settings' live input level while no recording runs: a stream on the
// input chosen for the user's choice, measured in short blocks after the
// user's gain, nothing written. When it cannot open, or its stream ends
// (the server moved it to an output's monitor or off the chosen microphone,
// or the server went away), the level goes to 0, the device list is asked
// for again (its notes say why), and the meter opens again by itself once
// the list names an input it may open. stop() ends that until the next
// start().
//
// Threads: the owner's thread (the main thread); the stream is opened on a
// thread of its own and its samples are measured on the backend's audio
// thread, the levels handed over by queued calls.
class InputLevelMeter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InputLevelMeter)
public:
    // 341-frame blocks (21 ms at 16 kHz) set the meter's update rate.
    static constexpr int kBlockFrames = 341;

    // `inputTaken` says whether a recording has the input (running, or
    // waiting for its stream): the meter then does not open.
    InputLevelMeter(CaptureInputOpener& opener, MicrophoneList& microphones, const CaptureControls& controls,
                    std::function<bool()> inputTaken, QObject* parent = nullptr);
    ~InputLevelMeter() override;

    // The meter runs for `uid`'s input from now on (restarted when it ran).
    void start(const QString& uid);
    // The meter stops; with `resetLevel`, the level shown goes to 0.
    void stop(bool resetLevel);
    // The meter runs or waits for its stream.
    bool isRunning() const { return m_stream != nullptr || m_opening; }
    // The meter waits for its stream to open.
    bool isOpening() const { return m_opening; }

signals:
    // The level to show: a block's RMS after the gain, or 0.
    void levelMeasured(double level);

private:
    void open();
    void close();
    void failed(quint64 generation, const QString& reason);
    // The device list came: the meter opens again when it may.
    void resume();

    CaptureInputOpener& m_opener;
    MicrophoneList& m_microphones;
    const CaptureControls& m_controls;
    std::function<bool()> m_inputTaken;
    // Destruction order matters: the stream goes first, so no samples reach
    // the processor after.
    std::unique_ptr<CaptureBlockProcessor> m_processor;
    std::unique_ptr<AudioCaptureStream> m_stream;
    quint64 m_generation = 0; // tags the meter's opening and its levels
    bool m_opening = false;
    std::optional<QString> m_wanted; // the meter runs for this choice until stop()
};

} // namespace qrv
