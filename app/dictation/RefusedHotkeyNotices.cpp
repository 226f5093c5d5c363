// SPDX-License-Identifier: MIT
#include "dictation/RefusedHotkeyNotices.h"

#include "core/Localizer.h"
#include "platform/DesktopEntryIcon.h"

namespace qrv {

std::optional<QString> RefusedHotkeyNotices::noticeFor(const std::optional<ApplicationWindow>& app,
                                                       InterfaceLanguage language)
{
    if (!app || app->appId.isEmpty() || m_told.contains(app->appId))
        return std::nullopt;
    m_told.insert(app->appId);
    // The name the desktop gives the application, else its id.
    QString name = desktopEntryValue(app->appId, "Name");
    if (name.isEmpty())
        name = app->appId;
    return localizedString(QStringLiteral("hotkey.refused_in_app"), language).arg(name);
}

} // namespace qrv
