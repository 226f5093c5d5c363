// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/UtilityWindowHost.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace qrv {

class AppNavigator;
class AppSettings;
class PermissionsService;
class UtilityWindowRegistry;

// The main window's utility windows as the app serves them: help, the two
// legal documents, the permissions sheet and the OpenAI-key help through
// the utility-window registry; the feedback form through the navigation.
// Main thread only; everything passed in outlives this object.
class AppUtilityWindows final : public QObject, public UtilityWindowHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUtilityWindows)
public:
    AppUtilityWindows(AppSettings& settings, PermissionsService& permissions, UtilityWindowRegistry& registry,
                      AppNavigator& navigator, QObject* parent = nullptr);

    void present(const QString& id, std::function<void()> onClose) override;
    void presentPermissions(std::function<void()> onDone, std::function<void()> onClose) override;
    void close(const QString& id) override;
    void openRecognitionFeedback(const TranscriptionHistoryItem& item) override;
    void closeFeedback() override;

    // The next time help is presented (or now, when it is open) it scrolls
    // to the permission rows: the desktop had no settings page to open.
    void revealPermissionsInHelp();

private:
    void revealPermissionsIfAsked();

    AppSettings& m_settings;
    PermissionsService& m_permissions;
    UtilityWindowRegistry& m_registry;
    AppNavigator& m_navigator;
    bool m_revealPermissions = false;
};

} // namespace qrv
