// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationHost.h"

#include <QPointer>

#include <functional>

class QMessageBox;

namespace qrv {

class AnalyticsService;
class AppSettings;
class Clipboard;
class ToastPresenter;

// The app shell's answers to the dictation: toasts go to the toast
// presenter, usage events to the analytics service (dropped when the app
// runs without one), and developer mode opens the developer log window in
// the interface language. A refused microphone shows a warning with an
// "Open Settings" button, which calls `openMicrophoneSettings` (the desktop's
// sound settings, or the app's help on permissions when there are none).
// The alert does not block: the coordinator has already ended the start, and
// a second refusal while it is open replaces its text instead of stacking
// another one.
//
// Main thread only.
class ShellDictationHost final : public DictationHost {
public:
    // The developer log window copies to `clipboard`, the app's one.
    ShellDictationHost(const AppSettings& settings, Clipboard& clipboard, ToastPresenter& toasts,
                       AnalyticsService* analytics, std::function<void()> openMicrophoneSettings);
    ~ShellDictationHost() override;

    void showToast(const QString& message) override;
    void sendAnalytics(const QString& name, const QMap<QString, QString>& parameters) override;
    void showDeveloperLogPanel() override;
    void showMicrophonePermissionAlert(const QString& message) override;

private:
    const AppSettings& m_settings;
    Clipboard& m_clipboard;
    ToastPresenter& m_toasts;
    AnalyticsService* m_analytics;
    std::function<void()> m_openMicrophoneSettings;
    QPointer<QMessageBox> m_microphoneAlert;
};

} // namespace qrv
