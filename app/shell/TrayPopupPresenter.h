// SPDX-License-Identifier: MIT
#pragma once

#include "shell/TrayPopup.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace qrv {

class TrayPopupPresenterHost;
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
class TrayPopupPresenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayPopupPresenter)
public:
    TrayPopupPresenter(const SetupGate& setupGate, TrayPopupPresenterHost& host, QObject* parent = nullptr);
    ~TrayPopupPresenter() override;

    void setUpPopup();
    TrayPopup* popup() const { return m_popup; }
    bool isShown() const { return m_popup && m_popup->isShown(); }

    void showPopup(bool activate);
    void togglePopup();
    void closePopup();
    void enterRecordingPopupMode();
    // Ends the recording's look; the window closes unless `keepOpen` (a
    // dictation started with the window's own button is never pasted, so
    // the window stays to show its result).
    void exitRecordingPopupMode(bool keepOpen = false);
    void raisePopupForRecording();

    bool isInRecordingMode() const { return m_originalBehavior.has_value(); }
    const std::optional<TrayPopup::Behavior>& recordingPopupOriginalBehavior() const { return m_originalBehavior; }
    const std::optional<TrayPopup::Level>& recordingPopupOriginalLevel() const { return m_originalLevel; }

signals:
    // The main window has appeared, or come to the front for a recording.
    void popupShown();

private:
    const SetupGate& m_setupGate;
    TrayPopupPresenterHost& m_host;
    QPointer<TrayPopup> m_popup;
    std::optional<TrayPopup::Behavior> m_originalBehavior;
    std::optional<TrayPopup::Level> m_originalLevel;
};

} // namespace qrv
