// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace qrv {

// One capture source the sound server offers. Monitors of outputs are never
// listed: they are not microphones.
struct AudioInputSource {
    QString name;        // the server's identifier; a recording asks for the source by it
    QString description; // the name people read
};

enum class CaptureOpenFailure {
    None,
    ServerUnreachable,  // no sound server takes the connection
    ServerNotAnswering, // the server took the connection but gave no answer in time (it hangs)
    StreamRefused,      // the server answered that it will not open the stream
    // There is no microphone to record from: the server has no source but
    // outputs' monitors (or none at all). A monitor replays what the
    // speakers play, so it is never recorded as a microphone; a stream that
    // lands on one fails this way too.
    NoMicrophone,
    // The system default was asked for, and the server's default input is an
    // output's monitor while a microphone is there beside it (a screen
    // recorder or the desktop's settings chose so): the user has to choose
    // the microphone.
    DefaultInputIsMonitor,
    // The microphone the user chose is not connected, and the server's
    // default input cannot stand in for it (it is an output's monitor, or
    // there is no microphone at all): the user has to connect it or choose
    // another.
    ChosenMicrophoneMissing,
};

struct AudioSourceList {
    bool serverReachable = false;
    // Why the server could not be asked, when it could not: ServerUnreachable
    // or ServerNotAnswering (never StreamRefused or NoMicrophone).
    CaptureOpenFailure failure = CaptureOpenFailure::None;
    QString error; // the reason's text, for logs
    std::vector<AudioInputSource> sources;
    // The server's default input is an output's monitor (which `sources`
    // leaves out).
    bool defaultIsMonitor = false;
    // The server's default input, by name ("" when it has none).
    QString defaultSource;
};

// What a capture stream delivers: interleaved 32-bit float samples at this
// rate and channel count. The server converts from the device's own format,
// with one resampler for the whole life of the stream.
struct CaptureFormat {
    int sampleRate = 16000;
    int channels = 1;
    // The amount the server is asked to hand over at a time. Only a hint:
    // chunks of any size may arrive, and after a stall much larger ones.
    int fragmentFrames = 1024;
};

struct CaptureCallbacks {
    // New samples, `frames` frames of `CaptureFormat::channels` floats each.
    // Runs on the backend's audio thread with the backend's lock held: it
    // must not block on the main thread or the disk, and must not call back
    // into the backend. Copy what is needed and hand it over.
    std::function<void(const float* samples, std::size_t frames)> onSamples;
    // The stream ended although nobody closed it (the server went away, the
    // device vanished, or the server moved a stream opened on a named source
    // to another one because that source went away). Audio thread, at most
    // once per stream, never after the stream object was destroyed.
    std::function<void(const QString& reason)> onFailure;
    // A stream opened on the server's default input was moved to another
    // microphone (its own went away, or the default changed): recording goes
    // on from the microphone named by `description`. Audio thread; never
    // after onFailure.
    std::function<void(const QString& description)> onMoved;
};

// An open capture stream. Destroying it closes the stream; once the
// destructor returns no callback of this stream runs any more. Destroy it
// from any thread but the backend's audio thread (not from a callback).
class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    // How often the server had to throw samples away because this client
    // did not read them in time (should stay 0).
    virtual int overflowCount() const = 0;
};

// Reasons the backend words itself when the server gives none; every other
// reason is the server's own text. The app shows these in the interface
// language, so it needs to know them.
struct CaptureReasons {
    static inline const QString serverTimeout = QStringLiteral("the sound server did not answer in time");
    static inline const QString clientNotStarted = QStringLiteral("the sound server client could not be started");
    static inline const QString invalidFormat = QStringLiteral("invalid sample format");
    static inline const QString monitorSource = QStringLiteral("the input is an output's monitor, not a microphone");
    static inline const QString noMicrophone = QStringLiteral("the sound server has no microphone");
    static inline const QString chosenSourceGone = QStringLiteral("the chosen microphone went away");
};

struct CaptureOpenResult {
    std::unique_ptr<AudioCaptureStream> stream; // present on success
    CaptureOpenFailure failure = CaptureOpenFailure::None;
    QString detail; // the server's reason, for logs and error texts
};

// Follows the sound server's capture sources for as long as it lives.
// Destroying it stops the news: once the destructor returned, the callback
// given to watchSources() never runs again. Destroy it from any thread but
// the backend's audio thread.
class AudioSourceWatch {
public:
    virtual ~AudioSourceWatch() = default;
};

// The sound server's capture side. Every call blocks its caller until the
// server answered (or a few seconds passed); calls may come from any thread
// except the backend's own audio thread.
class AudioSourceBackend {
public:
    virtual ~AudioSourceBackend() = default;

    // The capture sources, in the server's order, monitors left out.
    virtual AudioSourceList listSources() = 0;

    // Opens a capture stream on the source named `sourceName`, or on the
    // server's default source when the name is empty. The stream is
    // running when this returns with success. The server's default source
    // is never changed. A source that turns out to be an output's monitor
    // is not recorded: the stream is closed before any sample is handed on
    // and the open fails with NoMicrophone. Which source to ask for, for the
    // user's choice, is openChosenInput()'s decision (AudioInputChoice.h),
    // never the caller's own.
    virtual CaptureOpenResult openCapture(const QString& sourceName, const CaptureFormat& format,
                                          CaptureCallbacks callbacks) = 0;

    // Calls `changed` whenever what listSources() answers may have changed:
    // a source came or went, the default input changed, the server went away
    // or came back. It runs on the backend's own thread and must only hand
    // the news on (a queued call); several changes may come as one call.
    // Nothing is watched without the returned object (a backend that cannot
    // watch returns none).
    virtual std::unique_ptr<AudioSourceWatch> watchSources(std::function<void()> changed)
    {
        (void)changed;
        return nullptr;
    }
};

} // namespace qrv
