// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qrv {

// The app's own notifications, one signal each, on one shared hub. Views
// and the app delegate post them; whoever answers connects to the signal.
// A settings page travels as its raw value ("general", "speechRecognition", ...).
class AppNotifications final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppNotifications)
public:
    explicit AppNotifications(QObject* parent = nullptr) : QObject(parent) {}
    static AppNotifications& shared();

signals:
    void showSettings(const std::optional<QString>& page);
    void showPanel();
    void navigateSettings(const QString& page);
    void closeSettings();
    void showProjects();
    void showSetupWizard();
    void repeatMainOnboarding();
    void checkForUpdates();
    void showWhatsNewPreview();
    void showHelp();
};

} // namespace qrv
