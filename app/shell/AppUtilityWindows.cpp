// SPDX-License-Identifier: MIT
#include "shell/AppUtilityWindows.h"

#include "core/AppNavigator.h"
#include "core/AppSettings.h"
#include "core/ServiceEndpoints.h"
#include "utility_windows/LegalDocument.h"
#include "utility_windows/UtilityWindowSpec.h"
#include "utility_windows/ui/HelpView.h"
#include "utility_windows/ui/UtilityWindowPresenting.h"
#include "utility_windows/ui/UtilityWindowRegistry.h"

namespace qrv {

AppUtilityWindows::AppUtilityWindows(AppSettings& settings, PermissionsService& permissions,
                                     UtilityWindowRegistry& registry, AppNavigator& navigator, QObject* parent)
    : QObject(parent), m_settings(settings), m_permissions(permissions), m_registry(registry), m_navigator(navigator)
{
}

void AppUtilityWindows::present(const QString& id, std::function<void()> onClose)
{
    if (id == UtilityWindowId::help) {
        AppNavigator* navigator = &m_navigator;
        presentHelpWindow(
            m_registry, m_permissions, m_settings, [navigator] { navigator->showFeedback(); }, std::move(onClose),
            ServiceEndpoints::productWebsiteUrl());
        revealPermissionsIfAsked();
    } else if (id == UtilityWindowId::openAIKeyHelp) {
        presentOpenAIKeyHelpWindow(m_registry, m_settings, std::move(onClose));
    } else if (id == UtilityWindowId::licenseAgreement || id == UtilityWindowId::thirdPartyNotices) {
        presentLegalDocumentWindow(m_registry, m_settings,
                                   id == UtilityWindowId::licenseAgreement ? LegalDocument::licenseAgreement
                                                                           : LegalDocument::thirdPartyNotices,
                                   std::move(onClose));
    } else if (id == UtilityWindowId::permissions) {
        presentPermissions({}, std::move(onClose));
    }
}

void AppUtilityWindows::presentPermissions(std::function<void()> onDone, std::function<void()> onClose)
{
    QPointer<UtilityWindowRegistry> registry(&m_registry);
    presentPermissionsWindow(
        m_registry, m_permissions, m_settings,
        [registry, onDone = std::move(onDone)] {
            if (onDone)
                onDone();
            else if (registry)
                registry->close(UtilityWindowId::permissions);
        },
        std::move(onClose));
}

void AppUtilityWindows::close(const QString& id)
{
    m_registry.close(id);
}

void AppUtilityWindows::openRecognitionFeedback(const TranscriptionHistoryItem& item)
{
    m_navigator.showRecognitionFeedback(item);
}

void AppUtilityWindows::closeFeedback()
{
    m_navigator.closeFeedback();
}

void AppUtilityWindows::revealPermissionsInHelp()
{
    m_revealPermissions = true;
    revealPermissionsIfAsked();
}

void AppUtilityWindows::revealPermissionsIfAsked()
{
    UtilityWindow* help = m_registry.window(UtilityWindowId::help);
    if (!m_revealPermissions || !help)
        return;
    if (auto* view = qobject_cast<HelpView*>(help->content())) {
        m_revealPermissions = false;
        view->revealPermissions();
    }
}

} // namespace qrv
