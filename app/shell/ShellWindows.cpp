// SPDX-License-Identifier: MIT
#include "shell/ShellWindows.h"

#include "core/AppSettings.h"
#include "permissions/ui/PermissionsOnboardingView.h"
#include "shell/SetupGate.h"
#include "shell/ShellWindowsHost.h"
#include "shell/WindowHost.h"

#include <QPointer>
#include <QTimer>

namespace qrv {

ShellWindows::ShellWindows(const ShellWindowsParts& parts, QObject* parent)
    : QObject(parent), m_settings(parts.settings), m_setupGate(parts.setupGate), m_host(parts.host),
      m_windows(parts.windows), m_permissions(parts.permissions)
{
    // The setup's frame has no close button; a close request brings it
    // forward again.
    connect(&m_windows, &WindowHost::closeRefused, this, [this](AppWindow id) {
        if (id == AppWindow::setup)
            showSetup();
    });
}

ShellWindows::~ShellWindows()
{
    for (const AppWindow id : {AppWindow::setup, AppWindow::settings, AppWindow::projects, AppWindow::permissions})
        m_windows.close(id);
}

bool ShellWindows::isAnyClosableWindowShown() const
{
    for (const AppWindow id : {AppWindow::settings, AppWindow::projects, AppWindow::permissions}) {
        if (m_windows.isShown(id))
            return true;
    }
    return false;
}

void ShellWindows::showSetup()
{
    closeSettings();
    closeProjects();
    closePermissions();
    m_host.closeMainWindow();
    m_host.closeQuickInsertPanel();
    m_host.declinePendingContinuePrompt();
    // The setup has recorded its completion when it calls back.
    QPointer<ShellWindows> self(this);
    m_windows.show(AppWindow::setup, [this, self] {
        return m_host.makeSetupView([self] {
            if (self)
                self->finishSetup();
        });
    });
}

void ShellWindows::finishSetup()
{
    m_windows.close(AppWindow::setup);
    m_host.refreshPermissions();
    m_host.schedulePermissionCheck();
    m_host.showMainWindowActivating();
}

void ShellWindows::showSettings(std::optional<SettingsPage> page)
{
    if (!m_setupGate.isSetupDone()) {
        m_setupGate.showSetup();
        return;
    }
    m_host.closeMainWindow();
    if (m_windows.isShown(AppWindow::settings)) {
        if (page)
            emit navigateSettings(*page);
        QPointer<HostedWindow> window = m_windows.window(AppWindow::settings);
        QTimer::singleShot(0, this, [window] {
            if (window)
                window->makeKeyAndOrderFront();
        });
        return;
    }
    QPointer<ShellWindows> self(this);
    m_windows.show(AppWindow::settings, [this, self, page] {
        return m_host.makeSettingsView(page.value_or(SettingsPage::general), [self] {
            if (self)
                QTimer::singleShot(0, self, [self] { self->closeSettings(); });
        });
    });
}

void ShellWindows::showProjects()
{
    if (!m_setupGate.isSetupDone()) {
        m_setupGate.showSetup();
        return;
    }
    m_windows.show(AppWindow::projects, [this] { return m_host.makeProjectsView(); });
}

void ShellWindows::showPermissions()
{
    if (!m_setupGate.isSetupDone()) {
        m_setupGate.showSetup();
        return;
    }
    if (!m_windows.isShown(AppWindow::permissions))
        m_settings.setHasSeenPermissionsOnboarding(true);
    QPointer<ShellWindows> self(this);
    m_windows.show(AppWindow::permissions, [this, self] {
        auto* view = new PermissionsOnboardingView(m_permissions, m_settings);
        connect(view, &PermissionsOnboardingView::done, view, [self] {
            if (!self)
                return;
            self->m_host.refreshPermissions();
            self->closePermissions();
        });
        return view;
    });
}

void ShellWindows::closeSettings()
{
    m_windows.close(AppWindow::settings);
}

void ShellWindows::closeProjects()
{
    m_windows.close(AppWindow::projects);
}

void ShellWindows::closePermissions()
{
    m_windows.close(AppWindow::permissions);
}

} // namespace qrv

#include "moc_ShellWindows.cpp"
