// SPDX-License-Identifier: MIT
#include "shell/AppUtilityWindows.h"

#include "core/AppNavigator.h"
#include "core/AppSettings.h"
#include "permissions/ui/PermissionsOnboardingView.h"
#include "shell/WindowHost.h"
#include "utility_windows/ui/HelpView.h"
#include "utility_windows/ui/LegalDocumentView.h"
#include "utility_windows/ui/OpenAIKeyHelpView.h"

namespace qrv {

AppUtilityWindows::AppUtilityWindows(AppSettings& settings, PermissionsService& permissions, WindowHost& windows,
                                     AppNavigator& navigator, QUrl website, QObject* parent)
    : QObject(parent), m_settings(settings), m_permissions(permissions), m_windows(&windows), m_navigator(navigator),
      m_website(std::move(website))
{}

std::function<void()> AppUtilityWindows::closerOf(AppWindow id)
{
    QPointer<WindowHost> windows = m_windows;
    return [windows, id] {
        if (windows)
            windows->close(id);
    };
}

void AppUtilityWindows::showHelp(std::function<void()> onClose)
{
    if (!m_windows)
        return;
    m_windows->show(
        AppWindow::help,
        [this] {
            auto* view = new HelpView(m_permissions, m_settings, m_website);
            QPointer<AppUtilityWindows> self(this);
            connect(view, &HelpView::legalDocumentRequested, view, [self](LegalDocument document) {
                if (self)
                    self->showLegalDocument(document);
            });
            connect(view, &HelpView::feedbackRequested, view,
                    [navigator = &m_navigator] { navigator->showFeedback(); });
            connect(view, &HelpView::closeRequested, view, closerOf(AppWindow::help));
            return view;
        },
        std::move(onClose));
    revealPermissionsIfAsked();
}

void AppUtilityWindows::showLegalDocument(LegalDocument document, std::function<void()> onClose)
{
    if (!m_windows)
        return;
    const AppWindow id = legalDocumentWindow(document);
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    m_windows->show(
        id,
        [this, document, language, id] {
            auto* view = new LegalDocumentView(document, language);
            connect(view, &LegalDocumentView::closeRequested, view, closerOf(id));
            return view;
        },
        std::move(onClose));
}

void AppUtilityWindows::showPermissionsSheet(std::function<void()> onDone, std::function<void()> onClose)
{
    if (!m_windows)
        return;
    if (!onDone)
        onDone = closerOf(AppWindow::permissionsSheet);
    m_windows->show(
        AppWindow::permissionsSheet,
        [this, &onDone] {
            auto* view = new PermissionsOnboardingView(m_permissions, m_settings);
            connect(view, &PermissionsOnboardingView::done, view, std::move(onDone));
            return view;
        },
        std::move(onClose));
}

void AppUtilityWindows::showOpenAIKeyHelp(std::function<void()> onClose)
{
    if (!m_windows)
        return;
    m_windows->show(
        AppWindow::openAIKeyHelp,
        [this] {
            auto* view = new OpenAIKeyHelpView(m_settings.interfaceLanguage());
            connect(view, &OpenAIKeyHelpView::closeRequested, view, closerOf(AppWindow::openAIKeyHelp));
            return view;
        },
        std::move(onClose));
}

void AppUtilityWindows::present(AppWindow id, std::function<void()> onClose)
{
    switch (id) {
    case AppWindow::help:
        showHelp(std::move(onClose));
        break;
    case AppWindow::openAIKeyHelp:
        showOpenAIKeyHelp(std::move(onClose));
        break;
    case AppWindow::licenseAgreement:
        showLegalDocument(LegalDocument::licenseAgreement, std::move(onClose));
        break;
    case AppWindow::thirdPartyNotices:
        showLegalDocument(LegalDocument::thirdPartyNotices, std::move(onClose));
        break;
    case AppWindow::permissionsSheet:
        showPermissionsSheet({}, std::move(onClose));
        break;
    case AppWindow::setup:
    case AppWindow::settings:
    case AppWindow::projects:
    case AppWindow::permissions:
        break; // the shell's own windows open through the navigation
    }
}

void AppUtilityWindows::presentPermissions(std::function<void()> onDone, std::function<void()> onClose)
{
    showPermissionsSheet(std::move(onDone), std::move(onClose));
}

void AppUtilityWindows::close(AppWindow id)
{
    if (m_windows)
        m_windows->close(id);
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
    HostedWindow* help = m_windows ? m_windows->window(AppWindow::help) : nullptr;
    if (!m_revealPermissions || !help)
        return;
    if (auto* view = qobject_cast<HelpView*>(help->content())) {
        m_revealPermissions = false;
        view->revealPermissions();
    }
}

} // namespace qrv

#include "moc_AppUtilityWindows.cpp"
