// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/UtilityWindowHost.h"
#include "utility_windows/LegalDocument.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QWidget;

namespace qrv {

class AppNavigator;
class AppSettings;
class PermissionsService;
class WindowHost;

// The app's small auxiliary windows, one factory each, kept by the window
// host: help, the two legal documents, the permissions sheet and the
// OpenAI-key help; the feedback form through the navigation. The main
// window opens and closes them through this object.
// Main thread only; everything passed in outlives this object.
class AppUtilityWindows final : public QObject, public UtilityWindowHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUtilityWindows)
public:
    // `website` is the product's web site; help shows its link only when
    // it is set.
    AppUtilityWindows(AppSettings& settings, PermissionsService& permissions, WindowHost& windows,
                      AppNavigator& navigator, QUrl website = QUrl(), QObject* parent = nullptr);

    // Help; its Close button closes it, its feedback button opens the form.
    void showHelp(std::function<void()> onClose = {});
    // A legal document in the interface language of this moment.
    void showLegalDocument(LegalDocument document, std::function<void()> onClose = {});
    // The permissions sheet; `onDone` is its Done button (without one, Done
    // closes it).
    void showPermissionsSheet(std::function<void()> onDone, std::function<void()> onClose = {});
    // The OpenAI-key help; its Close button closes it.
    void showOpenAIKeyHelp(std::function<void()> onClose = {});

    // UtilityWindowHost
    void present(AppWindow id, std::function<void()> onClose) override;
    void presentPermissions(std::function<void()> onDone, std::function<void()> onClose) override;
    void close(AppWindow id) override;
    void openRecognitionFeedback(const TranscriptionHistoryItem& item) override;
    void closeFeedback() override;

    // The next time help is presented (or now, when it is open) it scrolls
    // to the permission rows: the desktop had no settings page to open.
    void revealPermissionsInHelp();

private:
    // Closes `id` through the host. The window itself is deleted on a later
    // turn, so this may run inside a click of its own Close button.
    std::function<void()> closerOf(AppWindow id);
    void revealPermissionsIfAsked();

    AppSettings& m_settings;
    PermissionsService& m_permissions;
    QPointer<WindowHost> m_windows;
    AppNavigator& m_navigator;
    QUrl m_website;
    bool m_revealPermissions = false;
};

} // namespace qrv
