// SPDX-License-Identifier: MIT
#pragma once

#include "shell/HostedWindow.h"
#include "utility_windows/LegalDocument.h"

#include <QSize>

#include <optional>

namespace qrv {

// The app's windows beside the main window under the tray icon. The window
// host keeps at most one window of each.
enum class AppWindow {
    // The shell's own windows, opened from the tray menu, the navigation
    // and the launch.
    setup,
    settings,
    projects,
    permissions,
    // The small auxiliary windows the main window and help open.
    help,
    permissionsSheet,
    openAIKeyHelp,
    licenseAgreement,
    thirdPartyNotices,
};

// How a window is made: the localisation key of its title, its frame, the
// size it opens at, and the sizes it may shrink and grow to.
struct AppWindowSpec {
    const char* titleKey;
    HostedWindow::Style style;
    QSize size;
    std::optional<QSize> minimumSize;
    std::optional<QSize> maximumSize;
};

const AppWindowSpec& appWindowSpec(AppWindow window);

// The window that shows a legal document.
AppWindow legalDocumentWindow(LegalDocument document);

} // namespace qrv
