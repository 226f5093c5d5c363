// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/HotkeyActions.h"

#include "dictation/RefusedHotkeyNotices.h"

#include <QObject>

namespace qrv {

class AppSettings;
class AudioRecorder;
class ContinueDictationPrompt;
class DictationCoordinator;
class DictationShell;

// What the app's hotkeys do. The monitor's decision calls it synchronously;
// every action that opens a window or changes the dictation runs on a later
// turn of the event loop (never inside the key handler), and acts only when
// setup is done, otherwise it opens the setup. Before setup every hotkey
// rests, and so it does while the setup window or the main window's tour is
// on screen.
//
// Escape goes, in this order, to: the continue-dictation question (Escape
// means "go on dictating"), the cancel question (closed as "keep
// recording"), the running recording (cancelled, after asking first when it
// is a project-file dictation that used the project search), a press that is
// not a recording yet (dropped: its start, or the press kept during a paste),
// and last the app's windows (hidden). Only when none of them took it does it
// reach the focused application.
//
// Main thread only. Everything it is built with outlives it.
class HotkeyPolicy final : public QObject, public HotkeyActions {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyPolicy)
public:
    HotkeyPolicy(DictationCoordinator& coordinator, ContinueDictationPrompt& continuePrompt, AudioRecorder& recorder,
                 AppSettings& settings, DictationShell& shell, QObject* parent = nullptr);
    ~HotkeyPolicy() override;

    void startRecording(const std::optional<ApplicationWindow>& frontmostApp) override;
    void stopRecording() override;
    void projectFileHotkey(const std::optional<ApplicationWindow>& frontmostApp) override;
    bool isRecordingBlocked() const override;
    void blockedRecordingHotkey() override;
    bool escapePressed() override;
    // A key typed while the quick-insert panel is open goes to its search
    // (true: taken, the focused application does not get it); never while
    // the continue question is up.
    bool projectSearchKeyDown(const KeyEvent& event) override;
    bool isRecordingActive() const override;
    void clipboardInsertionHotkey() override;
    bool areHotkeysSuppressed() const override;
    // Says once per application and session, in a toast, that the hotkeys
    // are off there and where to allow them.
    void hotkeyRefused(const std::optional<ApplicationWindow>& frontmostApp) override;

    // Asks the shell whether to cancel the running recording and cancels it
    // on yes; nothing when no recording runs.
    void confirmCancelRecording();

private:
    DictationCoordinator& m_coordinator;
    ContinueDictationPrompt& m_continuePrompt;
    AudioRecorder& m_recorder;
    AppSettings& m_settings;
    DictationShell& m_shell;
    RefusedHotkeyNotices m_refusedNotices;
};

} // namespace qrv
