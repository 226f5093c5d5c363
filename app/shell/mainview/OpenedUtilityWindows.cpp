// SPDX-License-Identifier: MIT
#include "shell/mainview/OpenedUtilityWindows.h"

#include "core/AppSettings.h"
#include "permissions/PermissionsService.h"

namespace qrv {

OpenedUtilityWindows::OpenedUtilityWindows(AppSettings& settings, PermissionsService* permissions,
                                           UtilityWindowHost& host, QObject* parent)
    : QObject(parent), m_settings(settings), m_permissionsService(permissions), m_host(host)
{}

OpenedUtilityWindows::~OpenedUtilityWindows() = default;

void OpenedUtilityWindows::open(AppWindow id, bool& shown)
{
    shown = true;
    emit changed();
    // The host may close the window after this object is gone.
    std::weak_ptr<bool> alive = m_lifetime;
    m_host.present(id, [this, alive, &shown] {
        if (alive.expired() || !shown)
            return;
        shown = false;
        emit changed();
    });
}

void OpenedUtilityWindows::closeOne(AppWindow id, bool& shown)
{
    shown = false;
    m_host.close(id);
    emit changed();
}

void OpenedUtilityWindows::openPermissions()
{
    m_permissions = true;
    emit changed();
    std::weak_ptr<bool> alive = m_lifetime;
    m_host.presentPermissions(
        [this, alive] {
            if (!alive.expired())
                finishPermissions();
        },
        [this, alive] {
            if (alive.expired() || !m_permissions)
                return;
            m_permissions = false;
            emit permissionsWindowEnded();
            emit changed();
        });
}

void OpenedUtilityWindows::finishPermissions()
{
    m_settings.setHasSeenPermissionsOnboarding(true);
    const bool wasShown = m_permissions;
    m_permissions = false;
    if (m_permissionsService)
        m_permissionsService->refresh();
    m_host.close(AppWindow::permissionsSheet);
    if (wasShown)
        emit permissionsWindowEnded();
    emit changed();
}

void OpenedUtilityWindows::openHelp()
{
    open(AppWindow::help, m_help);
}

void OpenedUtilityWindows::closeHelp()
{
    closeOne(AppWindow::help, m_help);
}

void OpenedUtilityWindows::openOpenAIKeyHelp()
{
    open(AppWindow::openAIKeyHelp, m_openAIKeyHelp);
}

void OpenedUtilityWindows::closeOpenAIKeyHelp()
{
    closeOne(AppWindow::openAIKeyHelp, m_openAIKeyHelp);
}

void OpenedUtilityWindows::closeAll()
{
    const bool permissionsWasShown = m_permissions;
    m_help = false;
    m_permissions = false;
    m_openAIKeyHelp = false;
    for (const AppWindow id : {AppWindow::help, AppWindow::permissionsSheet, AppWindow::openAIKeyHelp,
                               AppWindow::licenseAgreement, AppWindow::thirdPartyNotices})
        m_host.close(id);
    if (permissionsWasShown)
        emit permissionsWindowEnded();
    emit changed();
}

} // namespace qrv

#include "moc_OpenedUtilityWindows.cpp"
