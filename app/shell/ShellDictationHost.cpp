// SPDX-License-Identifier: MIT
#include "shell/ShellDictationHost.h"

#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "shell/ToastPresenter.h"
#include "shell/mainview/DeveloperLogView.h"

#include <QMessageBox>
#include <QPushButton>

namespace qrv {

ShellDictationHost::ShellDictationHost(const AppSettings& settings, Clipboard& clipboard, ToastPresenter& toasts,
                                       AnalyticsService* analytics, std::function<void()> openMicrophoneSettings)
    : m_settings(settings), m_clipboard(clipboard), m_toasts(toasts), m_analytics(analytics),
      m_openMicrophoneSettings(std::move(openMicrophoneSettings))
{}

ShellDictationHost::~ShellDictationHost()
{
    delete m_microphoneAlert.data();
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
    qrv::showDeveloperLogPanel(m_settings.interfaceLanguage(), m_clipboard);
}

void ShellDictationHost::showMicrophonePermissionAlert(const QString& message)
{
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    if (m_microphoneAlert) {
        m_microphoneAlert->setText(message);
        m_microphoneAlert->raise();
        m_microphoneAlert->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, localizedString(QStringLiteral("microphone"), language), message,
                                QMessageBox::NoButton);
    box->setObjectName(QStringLiteral("microphonePermissionAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* open = box->addButton(localizedString(QStringLiteral("open_settings"), language),
                                       QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("openSettings"));
    QPushButton* cancel = box->addButton(localizedString(QStringLiteral("cancel"), language), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    box->setDefaultButton(open);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [this, box, open](int) {
        if (box->clickedButton() == open && m_openMicrophoneSettings)
            m_openMicrophoneSettings();
    });
    m_microphoneAlert = box;
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace qrv
