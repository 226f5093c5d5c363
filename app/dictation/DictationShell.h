// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace qrv {

// The answer to the question whether a running recording should be cancelled.
enum class CancelRecordingAnswer { keepRecording, cancelRecording };

// What the hotkey policy needs from the app shell around it: whether setup
// is done, its windows, and the cancel question. The shell implements it;
// tests hand in a recording fake. Main thread only.
class DictationShell {
public:
    virtual ~DictationShell() = default;

    // Setup counts as done once the first-run setup was finished.
    virtual bool isSetupDone() const = 0;
    // The setup window is on screen (setup may be repeated after it was done).
    virtual bool isSetupWindowOpen() const = 0;
    virtual void showSetup() = 0;
    // The main window under the tray icon, without taking the focus from
    // the application the user works in.
    virtual void showMainWindowWithoutFocus() = 0;
    // Hides every window of the app that Escape closes; false when none was open.
    virtual bool hideAllWindows() = 0;
    // Whether this press of Escape belongs to an open menu of ours (which
    // closes itself on it), asked once per press before anything else.
    virtual bool isEscapeForAnOpenMenu() = 0;
    // Asks whether the running recording should be cancelled and hands the
    // answer over once the user gave it: at once after a modal question, or
    // later when the question is a sheet on the quick-insert panel. Nothing
    // happens while the question is already open.
    virtual void askToCancelRecording(std::function<void(CancelRecordingAnswer)> answered) = 0;
    // Closes an open cancel question as "keep recording"; false when none was open.
    virtual bool dismissCancelQuestion() = 0;

protected:
    DictationShell() = default;
    DictationShell(const DictationShell&) = default;
    DictationShell& operator=(const DictationShell&) = default;
};

} // namespace qrv
