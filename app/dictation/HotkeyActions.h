// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ApplicationWindow.h"
#include "platform/KeyEventSource.h"

#include <optional>

namespace qrv {

// What the hotkey monitor asks and tells when it recognises a hotkey: the
// app's hotkey policy implements it (HotkeyPolicy), tests hand in a
// recording fake. The monitor calls every member synchronously from its key
// decision on the main thread, so an implementation must not block and
// should defer real work to a later turn of the event loop.
class HotkeyActions {
public:
    virtual ~HotkeyActions() = default;

    // The toggle hotkey starts a dictation for the frontmost application (or
    // none when it is unknown) or stops the running one.
    virtual void startRecording(const std::optional<ApplicationWindow>& frontmostApp) = 0;
    virtual void stopRecording() = 0;
    // The project-file hotkey was pressed over the frontmost application.
    virtual void projectFileHotkey(const std::optional<ApplicationWindow>& frontmostApp) = 0;
    // Whether a start is refused now; a refused start calls blockedRecordingHotkey().
    virtual bool isRecordingBlocked() const = 0;
    virtual void blockedRecordingHotkey() = 0;
    // Escape was pressed; true when the app acted on it (the key is taken).
    virtual bool escapePressed() = 0;
    // A key typed while the quick-insert search takes keys; true when taken.
    virtual bool projectSearchKeyDown(const KeyEvent& event) = 0;
    // Whether a dictation records now (Escape and the clipboard hotkey count
    // only then).
    virtual bool isRecordingActive() const = 0;
    // The clipboard insertion hotkey was pressed during a recording.
    virtual void clipboardInsertionHotkey() = 0;
    // Whether every hotkey rests now (setup, tour, shortcut capture).
    virtual bool areHotkeysSuppressed() const = 0;
    // The toggle or project-file hotkey was pressed in an application where
    // the per-application rules keep the hotkeys off; the press did nothing.
    virtual void hotkeyRefused(const std::optional<ApplicationWindow>& frontmostApp) = 0;

protected:
    HotkeyActions() = default;
    HotkeyActions(const HotkeyActions&) = default;
    HotkeyActions& operator=(const HotkeyActions&) = default;
};

} // namespace qrv
