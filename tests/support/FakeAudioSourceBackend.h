// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioSourceBackend.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qrv::test {

// A sound server in memory: the test lists its sources, refuses streams or
// the whole server, and plays samples into the open streams from its own
// thread, the way the real server's thread would.
class FakeAudioSourceBackend final : public AudioSourceBackend {
public:
    struct OpenStream {
        QString sourceName;
        CaptureFormat format;
        CaptureCallbacks callbacks;
        bool closed = false;
    };

    std::vector<AudioInputSource> sources;
    // The default input is an output's monitor: listed so, and a stream on
    // it ("" as the source) fails as the real backend's does.
    bool defaultIsMonitor = false;
    // The default input's name, as the server lists it.
    QString defaultSource;
    bool serverRunning = true;
    bool refuseStreams = false;
    std::vector<std::shared_ptr<OpenStream>> streams; // every stream ever opened

    AudioSourceList listSources() override
    {
        AudioSourceList list;
        list.serverReachable = serverRunning;
        if (serverRunning) {
            list.sources = sources;
            list.defaultIsMonitor = defaultIsMonitor;
            list.defaultSource = defaultSource;
        } else {
            list.failure = CaptureOpenFailure::ServerUnreachable;
            list.error = QStringLiteral("Connection refused");
        }
        return list;
    }

    CaptureOpenResult openCapture(const QString& sourceName, const CaptureFormat& format,
                                  CaptureCallbacks callbacks) override
    {
        CaptureOpenResult result;
        if (!serverRunning) {
            result.failure = CaptureOpenFailure::ServerUnreachable;
            result.detail = QStringLiteral("Connection refused");
            return result;
        }
        if (refuseStreams) {
            result.failure = CaptureOpenFailure::StreamRefused;
            result.detail = QStringLiteral("Access denied");
            return result;
        }
        if (sourceName.isEmpty() && defaultIsMonitor) {
            result.failure = CaptureOpenFailure::NoMicrophone;
            result.detail = CaptureReasons::monitorSource;
            return result;
        }
        auto open = std::make_shared<OpenStream>(OpenStream{sourceName, format, std::move(callbacks), false});
        streams.push_back(open);
        result.stream = std::make_unique<Stream>(open);
        return result;
    }

    // The newest stream that is still open, or nullptr.
    std::shared_ptr<OpenStream> current() const
    {
        for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
            if (!(*it)->closed)
                return *it;
        }
        return nullptr;
    }

    // Plays samples into the newest open stream (on the calling thread).
    void play(const std::vector<float>& samples)
    {
        if (auto stream = current(); stream && stream->callbacks.onSamples)
            stream->callbacks.onSamples(samples.data(), samples.size() / std::max(1, stream->format.channels));
    }

    void failCurrent(const QString& reason)
    {
        if (auto stream = current(); stream && stream->callbacks.onFailure)
            stream->callbacks.onFailure(reason);
    }

private:
    class Stream final : public AudioCaptureStream {
    public:
        explicit Stream(std::shared_ptr<OpenStream> open) : m_open(std::move(open)) {}
        ~Stream() override { m_open->closed = true; }
        int overflowCount() const override { return 0; }

    private:
        std::shared_ptr<OpenStream> m_open;
    };
};

} // namespace qrv::test
