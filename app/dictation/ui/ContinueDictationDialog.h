// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/ContinueDictationPrompt.h"

#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace qrv {

// The continue-dictation question as a warning dialog: "Yes (Esc)" and "No"
// and a countdown line. It opens on the window the user works in (the
// quick-insert panel when it is visible, else the active window of the app)
// or, with none, as a top-level window above the others. Its answers go to
// the prompt. It lives as long as the prompt it serves (its QObject parent).
class ContinueDictationDialog final : public QObject, public ContinueDictationPromptView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContinueDictationDialog)
public:
    // `parentWindow` gives the window to open on, or nothing.
    ContinueDictationDialog(ContinueDictationPrompt& prompt, std::function<QWidget*()> parentWindow = {});
    ~ContinueDictationDialog() override;

    void show(const Texts& texts) override;
    void setCountdownText(const QString& text) override;
    void close() override;

    QMessageBox* dialog() const { return m_box; }

private:
    ContinueDictationPrompt& m_prompt;
    std::function<QWidget*()> m_parentWindow;
    QPointer<QMessageBox> m_box;
    QPointer<QLabel> m_countdown;
};

} // namespace qrv
