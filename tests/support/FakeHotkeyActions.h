// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/HotkeyActions.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace qrv::test {

// Hotkey actions that record what the monitor called, as lines ("start",
// "stop", "project", "blocked", "escape", "clipboard"), and answer its
// questions from plain fields. A start records unless `refuseStart` (as a
// coordinator that refuses), a stop ends the recording; both then call
// `recordingChanged` when set (a test on a real key source refreshes the
// monitor's keys to hold back there).
class FakeHotkeyActions final : public HotkeyActions {
public:
    // How Escape is answered.
    enum class Escape { passes, taken, takenWhileRecording };

    void startRecording(const std::optional<ApplicationWindow>& frontmostApp) override
    {
        calls << QStringLiteral("start");
        startedFor = frontmostApp;
        if (!refuseStart)
            recording = true;
        if (recordingChanged)
            recordingChanged();
    }
    void stopRecording() override
    {
        calls << QStringLiteral("stop");
        recording = false;
        if (recordingChanged)
            recordingChanged();
    }
    void projectFileHotkey(const std::optional<ApplicationWindow>&) override { calls << QStringLiteral("project"); }
    bool isRecordingBlocked() const override { return blocked; }
    void blockedRecordingHotkey() override { calls << QStringLiteral("blocked"); }
    bool escapePressed() override
    {
        calls << QStringLiteral("escape");
        return escape == Escape::taken || (escape == Escape::takenWhileRecording && recording);
    }
    bool projectSearchKeyDown(const KeyEvent&) override { return searchTakesKeys; }
    bool isRecordingActive() const override { return recording; }
    void clipboardInsertionHotkey() override { calls << QStringLiteral("clipboard"); }
    bool areHotkeysSuppressed() const override { return suppressed; }
    void hotkeyRefused(const std::optional<ApplicationWindow>& frontmostApp) override
    {
        refusedIn.push_back(frontmostApp);
    }

    QStringList calls;
    std::optional<ApplicationWindow> startedFor;
    bool recording = false;
    bool refuseStart = false;
    bool blocked = false;
    Escape escape = Escape::passes;
    bool searchTakesKeys = false;
    bool suppressed = false;
    std::function<void()> recordingChanged;
    // The applications of refused hotkey presses, in order.
    std::vector<std::optional<ApplicationWindow>> refusedIn;
};

} // namespace qrv::test
