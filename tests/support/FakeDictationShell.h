// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationShell.h"

#include <QString>
#include <QStringList>

namespace qrv::test {

// A shell for the hotkey policy that records what it was asked to show as
// lines ("setup", "mainWindow", "hideAll", "askCancel", "dismissCancel") and
// answers from plain fields.
class FakeDictationShell final : public DictationShell {
public:
    bool isSetupDone() const override { return setupDone; }
    bool isSetupWindowOpen() const override { return setupWindowOpen; }
    void showSetup() override { calls << QStringLiteral("setup"); }
    void showMainWindowWithoutFocus() override { calls << QStringLiteral("mainWindow"); }
    bool hideAllWindows() override
    {
        calls << QStringLiteral("hideAll");
        const bool wereOpen = windowsOpen;
        windowsOpen = false;
        return wereOpen;
    }
    bool isEscapeForAnOpenMenu() override { return menuOpen; }
    void askToCancelRecording(std::function<void(CancelRecordingAnswer)> answered) override
    {
        calls << QStringLiteral("askCancel");
        answered(cancelAnswer);
    }
    bool dismissCancelQuestion() override
    {
        calls << QStringLiteral("dismissCancel");
        const bool wasOpen = cancelQuestionOpen;
        cancelQuestionOpen = false;
        return wasOpen;
    }

    QStringList calls;
    bool setupDone = true;
    bool setupWindowOpen = false;
    bool windowsOpen = false;
    bool cancelQuestionOpen = false;
    bool menuOpen = false;
    CancelRecordingAnswer cancelAnswer = CancelRecordingAnswer::keepRecording;
};

} // namespace qrv::test
