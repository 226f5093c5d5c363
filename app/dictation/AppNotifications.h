// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv::AppNotifications {

// The app's own notification names. The app shell, the main window and the
// settings window post and answer them; the page to open travels with
// NavigateSettings as its argument.
inline const QString ShowSettings = QStringLiteral("QuorvellantisShowSettings");
inline const QString ShowPanel = QStringLiteral("QuorvellantisShowPanel");
inline const QString NavigateSettings = QStringLiteral("QuorvellantisNavigateSettings");
inline const QString CloseSettings = QStringLiteral("QuorvellantisCloseSettings");
inline const QString ShowProjects = QStringLiteral("QuorvellantisShowProjects");
inline const QString ShowSetupWizard = QStringLiteral("QuorvellantisShowSetupWizard");
inline const QString RepeatMainOnboarding = QStringLiteral("QuorvellantisRepeatMainOnboarding");
inline const QString CheckForUpdates = QStringLiteral("QuorvellantisCheckForUpdates");
inline const QString ShowWhatsNewPreview = QStringLiteral("QuorvellantisShowWhatsNewPreview");
inline const QString ShowHelp = QStringLiteral("QuorvellantisShowHelp");

} // namespace qrv::AppNotifications
