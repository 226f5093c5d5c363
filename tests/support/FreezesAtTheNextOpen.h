// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioSourceBackend.h"
#include "platform/PlatformFactory.h"
#include "support/PrivateSoundServer.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>

namespace qrv::test {

// The real PulseAudio backend over a test's own daemon, which it freezes
// (SIGSTOP) right before the next capture stream is asked for, after the
// sources were listed: the stream's opening is what the server leaves
// unanswered. The daemon object resumes it.
class FreezesAtTheNextOpen final : public AudioSourceBackend {
public:
    explicit FreezesAtTheNextOpen(PrivateSoundServer& server) : m_server(server) {}

    std::atomic<bool> freezeNext{false};
    std::atomic<bool> froze{false};
    // Started when the daemon froze.
    QElapsedTimer frozen;

    AudioSourceList listSources() override { return m_real->listSources(); }
    CaptureOpenResult openCapture(const QString& sourceName, const CaptureFormat& format,
                                  CaptureCallbacks callbacks) override
    {
        if (freezeNext.exchange(false)) {
            froze = m_server.hang();
            frozen.start();
        }
        return m_real->openCapture(sourceName, format, std::move(callbacks));
    }

private:
    PrivateSoundServer& m_server;
    std::shared_ptr<AudioSourceBackend> m_real = PlatformFactory::createAudioSourceBackend();
};

} // namespace qrv::test
