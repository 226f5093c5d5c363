// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationRecorder.h"
#include "platform/ApplicationWindow.h"

#include <QObject>

#include <optional>

namespace qrv {

class AppSettings;

// A press the dictation coordinator has taken that is not a recording yet,
// in one of two forms:
// - the start: the recorder is asked for the microphone and then to record,
//   and the sound server may take its time to answer;
// - the kept press: a hotkey press while the last dictation's text is being
//   pasted (the paste cannot be taken back), handed back once the paste has
//   ended.
// Either can be dropped (a second press, Escape): a dropped start's answer is
// ignored when it comes and a dropped press is never handed back, so nothing
// of it is left.
//
// Main thread only. The settings and the recorder outlive it.
class PendingPress final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingPress)
public:
    struct Press {
        bool projectFile = false;
        std::optional<ApplicationWindow> frontmostApp;
    };

    PendingPress(AppSettings& settings, DictationRecorder& recorder, QObject* parent = nullptr);
    ~PendingPress() override;

    // True from start() until the recorder answered or the start was dropped.
    bool isStarting() const { return m_starting; }
    // Begins the start on a later turn of the event loop (the silence
    // threshold and the microphone are read from the settings then);
    // recordingBegan() or startFailed() follows unless the start is dropped
    // first.
    void start();
    // Drops the start under way; nothing when there is none.
    void dropStart();

    // While a paste is under way a press is kept and true is returned;
    // false otherwise. The kept press is handed back through keptPressDue()
    // on the turn after the paste has ended. A press of the same hotkey
    // while one is kept takes it back, as a second press does before a
    // recording has begun; the dictation hotkey takes back a kept press of
    // either hotkey, and the project hotkey leaves a kept dictation press
    // as it is.
    void setPasteUnderWay(bool underWay);
    bool keepDuringPaste(const Press& press);
    bool hasKeptPress() const { return m_kept.has_value(); }
    // Drops the kept press; nothing when there is none.
    void dropKeptPress();

signals:
    // The recorder answered the start: it records, or why it does not.
    // isStarting() is still true while either is handled.
    void recordingBegan();
    void startFailed(const qrv::RecorderStartFailure& failure);
    // The kept press, to be acted on now that the paste has ended.
    void keptPressDue(const qrv::PendingPress::Press& press);
    // isStarting() or hasKeptPress() changed.
    void changed();

private:
    void answer(quint64 number, const std::optional<RecorderStartFailure>& failure);
    void setStarting(bool starting);

    AppSettings& m_settings;
    DictationRecorder& m_recorder;
    bool m_starting = false;
    // Numbers the starts, so that the answer of a dropped one is known.
    quint64 m_startNumber = 0;
    bool m_pasteUnderWay = false;
    std::optional<Press> m_kept;
};

} // namespace qrv
