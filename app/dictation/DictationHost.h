// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>

namespace qrv {

// What the dictation asks of the application around it: transient messages,
// the usage events, the developer log window and the microphone alert. The
// app shell implements it; tests record the calls.
//
// Main thread only.
class DictationHost {
public:
    virtual ~DictationHost() = default;

    // A short message near the tray icon (the coordinator cuts it to 60
    // characters first).
    virtual void showToast(const QString& message) = 0;
    // A usage event; the host drops it when analytics is off.
    virtual void sendAnalytics(const QString& name, const QMap<QString, QString>& parameters) = 0;
    // Brings up the developer log window (developer mode writes records).
    virtual void showDeveloperLogPanel() = 0;
    // The microphone refused a recording; `message` says so in the
    // interface language.
    virtual void showMicrophonePermissionAlert(const QString& message) = 0;
};

} // namespace qrv
