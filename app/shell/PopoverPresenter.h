// SPDX-License-Identifier: MIT
#pragma once

#include "shell/TrayPopup.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace qrv {

class PopoverPresenterHost;
class SetupGate;

// Shows the main window under the tray icon and switches it into and out of
// its recording mode: while a dictation records it opens without taking the
// focus, no longer closes on outside clicks, and stays above other windows
// on every desktop, so the recording stays in sight over the application
// the user dictates into. When the recording ends it closes, unless it was
// stopped with the window's own button (the window then shows the result).
// Before setup is done it never shows (asking for it opens the setup
// instead).
// Main thread only; the gate and the host outlive it.
class PopoverPresenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopoverPresenter)
public:
    PopoverPresenter(const SetupGate& setupGate, PopoverPresenterHost& host, QObject* parent = nullptr);
    ~PopoverPresenter() override;

    void setupPopover();
    TrayPopup* popover() const { return m_popover; }
    bool isShown() const { return m_popover && m_popover->isShown(); }

    void showPopover(bool activate);
    void togglePopover();
    void closePopover();
    void enterRecordingPopoverMode();
    // Ends the recording's look; the window closes unless `keepOpen` (a
    // recording stopped with the window's own button shows its result).
    void exitRecordingPopoverMode(bool keepOpen = false);
    void raisePopoverWindowForRecording();

    bool isInRecordingMode() const { return m_originalBehavior.has_value(); }
    const std::optional<TrayPopup::Behavior>& recordingPopoverOriginalBehavior() const { return m_originalBehavior; }
    const std::optional<TrayPopup::Level>& recordingPopoverOriginalLevel() const { return m_originalLevel; }

private:
    const SetupGate& m_setupGate;
    PopoverPresenterHost& m_host;
    QPointer<TrayPopup> m_popover;
    std::optional<TrayPopup::Behavior> m_originalBehavior;
    std::optional<TrayPopup::Level> m_originalLevel;
};

} // namespace qrv
