// SPDX-License-Identifier: MIT
#include "capture/InputLevelMeter.h"

#include "capture/CaptureBlockProcessor.h"
#include "capture/CaptureInputOpener.h"
#include "capture/CaptureLog.h"
#include "capture/MicrophoneList.h"

#include <QMetaObject>

namespace qrv {

InputLevelMeter::InputLevelMeter(CaptureInputOpener& opener, MicrophoneList& microphones,
                                 const CaptureControls& controls, std::function<bool()> inputTaken, QObject* parent)
    : QObject(parent), m_opener(opener), m_microphones(microphones), m_controls(controls),
      m_inputTaken(std::move(inputTaken))
{
    connect(&m_microphones, &MicrophoneList::listed, this, &InputLevelMeter::resume);
}

InputLevelMeter::~InputLevelMeter()
{
    m_stream.reset(); // no samples arrive after this
}

void InputLevelMeter::start(const QString& uid)
{
    m_wanted = uid;
    open();
}

void InputLevelMeter::open()
{
    if (!m_wanted || m_inputTaken())
        return;
    close();

    const quint64 generation = ++m_generation;
    m_opening = true;
    using PendingCapture = CaptureInputOpener::PendingCapture;
    m_opener.openInBackground(this, *m_wanted, kBlockFrames, [this, generation](PendingCapture& pending) {
        if (generation != m_generation) {
            pending.opened.stream.reset(); // stopped or restarted meanwhile
            return;
        }
        m_opening = false;
        if (!pending.opened.stream) {
            qCInfo(lcCapture) << "Level meter could not open the microphone:" << pending.opened.detail;
            emit levelMeasured(0.0);
            return; // it opens again when the sound server's news says a microphone came
        }
        m_processor = std::make_unique<CaptureBlockProcessor>(
            CaptureInputOpener::kSampleRate, kBlockFrames, m_controls,
            [this, generation](const CaptureBlockProcessor::Block& block) {
                const double level = block.level;
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, level] {
                        if (generation == m_generation && m_stream)
                            emit levelMeasured(level);
                    },
                    Qt::QueuedConnection);
            },
            CaptureBlockProcessor::PcmHandler{});
        CaptureBlockProcessor* processor = m_processor.get();
        // The meter's stream ends where a recording's would be interrupted:
        // on an output's monitor, off the chosen microphone, or with the
        // server gone.
        CaptureCallbacks callbacks;
        callbacks.onSamples = [processor](const float* samples, std::size_t frames) {
            processor->push(samples, frames);
        };
        callbacks.onFailure = [this, generation](const QString& reason) {
            QMetaObject::invokeMethod(
                this, [this, generation, reason] { failed(generation, reason); }, Qt::QueuedConnection);
        };
        pending.takeOver(std::move(callbacks));
        m_stream = std::move(pending.opened.stream);
    });
}

void InputLevelMeter::failed(quint64 generation, const QString& reason)
{
    if (generation != m_generation || !m_stream)
        return;
    qCInfo(lcCapture) << "Level meter stopped:" << reason;
    close();
    emit levelMeasured(0.0);
    // The list says why (no microphone, no server) and brings the meter back
    // once there is one.
    m_microphones.refresh();
}

void InputLevelMeter::resume()
{
    if (!m_wanted || isRunning() || m_inputTaken())
        return;
    if (m_microphones.inputFor(*m_wanted).refusal == CaptureOpenFailure::None)
        open();
}

void InputLevelMeter::close()
{
    if (m_stream || m_opening) {
        // The stream goes first, so no samples reach the processor after.
        m_stream.reset();
        m_processor.reset();
        m_opening = false;
        ++m_generation;
    }
}

void InputLevelMeter::stop(bool resetLevel)
{
    m_wanted.reset();
    close();
    if (resetLevel)
        emit levelMeasured(0.0);
}

} // namespace qrv

#include "moc_InputLevelMeter.cpp"
