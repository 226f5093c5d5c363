// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationHost.h"

namespace qrv {

class AnalyticsService;
class AppSettings;
class ToastPresenter;

// The app shell's answers to the dictation: toasts go to the toast
// presenter, usage events to the analytics service (dropped when the app
// runs without one), and developer mode opens the developer log window in
// the interface language. A refused microphone shows no alert of its own:
// the main window shows the coordinator's error message.
//
// Main thread only.
class ShellDictationHost final : public DictationHost {
public:
    ShellDictationHost(const AppSettings& settings, ToastPresenter& toasts, AnalyticsService* analytics);

    void showToast(const QString& message) override;
    void sendAnalytics(const QString& name, const QMap<QString, QString>& parameters) override;
    void showDeveloperLogPanel() override;
    void showMicrophonePermissionAlert(const QString& message) override;

private:
    const AppSettings& m_settings;
    ToastPresenter& m_toasts;
    AnalyticsService* m_analytics;
};

} // namespace qrv
