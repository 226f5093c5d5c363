// SPDX-License-Identifier: MIT
#include "capture/InputWarmUp.h"

#include "capture/CaptureInputOpener.h"
#include "capture/CaptureLog.h"
#include "capture/InputLevelMeter.h"

namespace qrv {

InputWarmUp::InputWarmUp(CaptureInputOpener& opener, std::function<bool()> inputBusy, QObject* parent)
    : QObject(parent), m_opener(opener), m_inputBusy(std::move(inputBusy))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &InputWarmUp::finish);
}

InputWarmUp::~InputWarmUp() = default;

void InputWarmUp::run(const QString& uid)
{
    if (m_hasRun || m_running)
        return;
    // Busy input: not marked done, a later call may still run it.
    if (m_inputBusy())
        return;

    m_running = true;
    const quint64 warmUp = ++m_generation;
    using PendingCapture = CaptureInputOpener::PendingCapture;
    m_opener.openInBackground(this, uid, InputLevelMeter::kBlockFrames, [this, warmUp](PendingCapture& pending) {
        if (warmUp != m_generation) {
            pending.opened.stream.reset(); // a recording took the input meanwhile
            return;
        }
        if (pending.opened.failure == CaptureOpenFailure::ServerUnreachable
            || pending.opened.failure == CaptureOpenFailure::ServerNotAnswering) {
            // No sound server to ask, or none that answered: not marked done,
            // a later call may still run it.
            m_running = false;
            return;
        }
        if (!pending.opened.stream) {
            qCInfo(lcCapture) << "Input warm-up could not open the microphone:" << pending.opened.detail;
            finish();
            return;
        }
        m_stream = std::move(pending.opened.stream);
        m_timer.start(kMilliseconds);
    });
}

void InputWarmUp::finish()
{
    m_stream.reset();
    m_running = false;
    m_hasRun = true;
    emit finished();
}

void InputWarmUp::giveWay()
{
    if (!m_running)
        return;
    // A warm-up still waiting for the server is dropped too.
    ++m_generation;
    m_timer.stop();
    m_stream.reset();
    m_running = false;
    m_hasRun = true;
}

} // namespace qrv

#include "moc_InputWarmUp.cpp"
