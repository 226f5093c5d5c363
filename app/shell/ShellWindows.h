// SPDX-License-Identifier: MIT
#pragma once

#include "core/SettingsPage.h"

#include <QObject>

#include <optional>

namespace qrv {

class AppSettings;
class HostedWindow;
class PermissionsService;
class SetupGate;
class ShellWindowsHost;
class WindowHost;

// What the shell's windows are made with; everything outlives them.
struct ShellWindowsParts {
    AppSettings& settings;
    const SetupGate& setupGate;
    // The views of the windows and what opening them does to the app.
    ShellWindowsHost& host;
    // Where the windows are kept.
    WindowHost& windows;
    // The permission monitor the permissions window shows.
    PermissionsService& permissions;
};

// The shell's own windows, kept by the window host: the first-run setup,
// settings, projects and permissions. A window that is not on screen is
// built afresh when asked for, so its content starts from its defaults; a
// visible one is only brought to the front. The settings, projects and
// permissions windows open only once setup is done (the setup gate opens
// the setup instead); opening the setup closes them, the main window, the
// quick-insert panel and a pending continue question.
// Main thread only.
class ShellWindows final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellWindows)
public:
    explicit ShellWindows(const ShellWindowsParts& parts, QObject* parent = nullptr);
    ~ShellWindows() override;

    void showSetup();
    void finishSetup();
    // The settings window on `page`; an open one switches to it (without a
    // page it keeps its own).
    void showSettings(std::optional<SettingsPage> page);
    void showProjects();
    void showPermissions();

    void closeSettings();
    void closeProjects();
    void closePermissions();

    // The settings, projects or permissions window is on screen.
    bool isAnyClosableWindowShown() const;

signals:
    // The settings window is open and should switch to a page.
    void navigateSettings(SettingsPage page);

private:
    AppSettings& m_settings;
    const SetupGate& m_setupGate;
    ShellWindowsHost& m_host;
    WindowHost& m_windows;
    PermissionsService& m_permissions;
};

} // namespace qrv
