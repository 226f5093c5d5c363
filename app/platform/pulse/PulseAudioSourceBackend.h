// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioSourceBackend.h"

#include <memory>

namespace qrv::pulse {

class PulseConnection;

// The capture side of the PulseAudio server (also served by PipeWire's
// PulseAudio layer). Keeps one connection for the life of the object and
// reconnects after the server went away. Threading: see AudioSourceBackend;
// the blocking calls wait on the connection's lock, never on the caller's
// event loop.
class PulseAudioSourceBackend final : public AudioSourceBackend {
public:
    PulseAudioSourceBackend();
    ~PulseAudioSourceBackend() override;

    AudioSourceList listSources() override;
    CaptureOpenResult openCapture(const QString& sourceName, const CaptureFormat& format,
                                  CaptureCallbacks callbacks) override;
    std::unique_ptr<AudioSourceWatch> watchSources(std::function<void()> changed) override;

private:
    std::shared_ptr<PulseConnection> m_connection;
};

} // namespace qrv::pulse
