// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "dictation/DictationShell.h"

#include <QMessageBox>
#include <QPointer>

namespace qrv {

// The question whether to cancel the running recording, as a modal warning
// dialog above every window: "Continue dictation" (the default, and Escape)
// and "Cancel recording". At most one is open. Main thread only.
class CancelRecordingQuestion final {
public:
    CancelRecordingQuestion() = default;
    ~CancelRecordingQuestion();
    CancelRecordingQuestion(const CancelRecordingQuestion&) = delete;
    CancelRecordingQuestion& operator=(const CancelRecordingQuestion&) = delete;

    // Shows the question and waits for the answer; keepRecording at once
    // when it is already open.
    CancelRecordingAnswer ask(InterfaceLanguage language);
    // Closes an open question as "keep recording"; false when none is open.
    bool dismiss();

    QMessageBox* dialog() const { return m_box; }

private:
    QPointer<QMessageBox> m_box;
};

} // namespace qrv
