// SPDX-License-Identifier: MIT
#include "capture/CaptureInputOpener.h"

#include "capture/CaptureLog.h"

namespace qrv {

void CaptureInputOpener::PendingCapture::takeOver(CaptureCallbacks target)
{
    const std::lock_guard<std::mutex> lock(relay->mutex);
    relay->target = std::move(target);
    if (relay->failure && relay->target.onFailure)
        relay->target.onFailure(*relay->failure);
}

CaptureInputOpener::CaptureInputOpener(std::shared_ptr<AudioSourceBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{}

CaptureFormat CaptureInputOpener::format(int fragmentFrames)
{
    CaptureFormat format;
    format.sampleRate = kSampleRate;
    format.channels = 1;
    format.fragmentFrames = fragmentFrames;
    return format;
}

void CaptureInputOpener::open(AudioSourceBackend& backend, const QString& uid, int fragmentFrames,
                              PendingCapture& pending)
{
    std::shared_ptr<PendingCapture::Relay> relay = pending.relay;
    CaptureCallbacks callbacks;
    callbacks.onSamples = [relay](const float* samples, std::size_t frames) {
        const std::lock_guard<std::mutex> lock(relay->mutex);
        if (relay->target.onSamples)
            relay->target.onSamples(samples, frames);
    };
    callbacks.onFailure = [relay](const QString& reason) {
        const std::lock_guard<std::mutex> lock(relay->mutex);
        if (relay->target.onFailure)
            relay->target.onFailure(reason);
        else
            relay->failure = reason;
    };
    callbacks.onMoved = [relay](const QString& description) {
        const std::lock_guard<std::mutex> lock(relay->mutex);
        if (relay->target.onMoved)
            relay->target.onMoved(description);
    };
    pending.opened = openChosenInput(backend, uid, format(fragmentFrames), std::move(callbacks), &pending.choice);
    if (pending.opened.stream && pending.choice.chosenNotConnected)
        qCInfo(lcCapture) << "Chosen microphone" << uid << "is not connected; recording from the default input";
}

void CaptureInputOpener::openInBackground(QObject* asker, const QString& uid, int fragmentFrames,
                                          std::function<void(PendingCapture&)> answer)
{
    // Asking the server may wait for it; that wait happens off this thread.
    std::shared_ptr<AudioSourceBackend> backend = m_backend;
    ask(
        asker,
        [backend, uid, fragmentFrames] {
            auto pending = std::make_shared<PendingCapture>();
            open(*backend, uid, fragmentFrames, *pending);
            return pending;
        },
        [answer = std::move(answer)](const std::shared_ptr<PendingCapture>& pending) { answer(*pending); });
}

} // namespace qrv

#include "moc_CaptureInputOpener.cpp"
