// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LoginItem.h"

namespace qrv {

// Launch at login through an XDG autostart entry:
// "<XDG_CONFIG_HOME>/autostart/<desktop file id>.desktop".
// The entry counts as enabled while the file exists and neither hides itself
// ("Hidden=true") nor is switched off ("X-GNOME-Autostart-enabled=false").
class XdgAutostartLoginItem final : public LoginItem {
public:
    // `desktopFileId` without ".desktop"; `executable` is what the entry runs.
    XdgAutostartLoginItem(QString desktopFileId, QString applicationName, QString executable);

    QString entryPath() const;

    bool isEnabled() const override;
    bool startsBuildTreeProgram() const override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

private:
    QString m_desktopFileId;
    QString m_applicationName;
    QString m_executable;
};

} // namespace qrv
