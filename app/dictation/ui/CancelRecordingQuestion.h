// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "dictation/DictationShell.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

namespace qrv {

// The question whether to cancel the running recording, a warning dialog with
// "Continue dictation" (the default, and Escape) and "Cancel recording". On a
// visible quick-insert panel it is a sheet on the panel (modal to it alone,
// answered later); otherwise a modal dialog above every window. At most one
// is open. Main thread only.
class CancelRecordingQuestion final {
public:
    CancelRecordingQuestion() = default;
    ~CancelRecordingQuestion();
    CancelRecordingQuestion(const CancelRecordingQuestion&) = delete;
    CancelRecordingQuestion& operator=(const CancelRecordingQuestion&) = delete;

    // Shows the question, as a sheet on sheetParent when one is given, and
    // hands the answer to answered. Nothing when the question is already open.
    void ask(InterfaceLanguage language, QWidget* sheetParent, std::function<void(CancelRecordingAnswer)> answered);
    // Closes an open question as "keep recording"; false when none is open.
    bool dismiss();

    QMessageBox* dialog() const { return m_box; }

private:
    QPointer<QMessageBox> m_box;
};

} // namespace qrv
