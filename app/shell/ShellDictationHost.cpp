// SPDX-License-Identifier: MIT
#include "shell/ShellDictationHost.h"

#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "shell/ToastPresenter.h"
#include "shell/mainview/DeveloperLogView.h"

namespace qrv {

ShellDictationHost::ShellDictationHost(const AppSettings& settings, ToastPresenter& toasts,
                                       AnalyticsService* analytics)
    : m_settings(settings), m_toasts(toasts), m_analytics(analytics)
{
}

void ShellDictationHost::showToast(const QString& message)
{
    m_toasts.show(message);
}

void ShellDictationHost::sendAnalytics(const QString& name, const QMap<QString, QString>& parameters)
{
    if (m_analytics)
        m_analytics->log(name, parameters);
}

void ShellDictationHost::showDeveloperLogPanel()
{
    qrv::showDeveloperLogPanel(m_settings.interfaceLanguage());
}

void ShellDictationHost::showMicrophonePermissionAlert(const QString&)
{
}

} // namespace qrv
