// SPDX-License-Identifier: MIT
#include "shell/ShellNavigator.h"

#include "feedback/FeedbackInitialContext.h"
#include "feedback/ui/FeedbackWindows.h"
#include "shell/SetupGate.h"
#include "shell/ShellWindows.h"
#include "shell/TrayPopupPresenter.h"
#include "shell/UpdateController.h"
#include "shell/mainview/ContentView.h"

#include <QTimer>

namespace qrv {

ShellNavigator::ShellNavigator(SetupGate& setupGate, ShellWindows& windows, TrayPopupPresenter& popup,
                               UpdateController& updates, QObject* parent)
    : QObject(parent), m_setupGate(setupGate), m_windows(windows), m_popup(popup), m_updates(updates)
{}

ShellNavigator::~ShellNavigator() = default;

void ShellNavigator::setMainView(ContentView* view)
{
    m_mainView = view;
}

void ShellNavigator::setFeedbackWindows(FeedbackWindows* windows)
{
    m_feedback = windows;
}

void ShellNavigator::showMainWindow()
{
    QTimer::singleShot(0, this, [this] { m_popup.showPopup(true); });
}

void ShellNavigator::showSettings(std::optional<SettingsPage> page)
{
    QTimer::singleShot(0, this, [this, page] { m_windows.showSettings(page); });
}

void ShellNavigator::closeSettings()
{
    QTimer::singleShot(0, this, [this] { m_windows.closeSettings(); });
}

void ShellNavigator::showProjects()
{
    QTimer::singleShot(0, this, [this] { m_windows.showProjects(); });
}

void ShellNavigator::showSetup()
{
    QTimer::singleShot(0, this, [this] { m_windows.showSetup(); });
}

void ShellNavigator::showHelp()
{
    QTimer::singleShot(0, this, [this] {
        m_setupGate.showUnlessSetupPending([this] {
            if (m_mainView)
                m_mainView->onShowHelp();
        });
    });
}

void ShellNavigator::showOpenAIKeyHelp()
{
    // The main window opens the key help among its utility windows.
    QTimer::singleShot(0, this, [this] {
        if (m_mainView)
            m_mainView->openOpenAIKeyHelp();
    });
}

void ShellNavigator::repeatMainOnboarding()
{
    // The tour restarts first; then the settings window goes and the main
    // window comes up to show it.
    QTimer::singleShot(0, this, [this] {
        if (m_mainView)
            m_mainView->onRepeatMainOnboarding();
        m_windows.closeSettings();
        m_popup.showPopup(true);
    });
}

void ShellNavigator::checkForUpdates()
{
    QTimer::singleShot(0, this, [this] { m_updates.checkForUpdatesManually(); });
}

void ShellNavigator::showWhatsNewPreview()
{
    QTimer::singleShot(0, this, [this] {
        if (m_showWhatsNewPreview)
            m_showWhatsNewPreview();
    });
}

void ShellNavigator::showFeedback()
{
    QTimer::singleShot(0, this, [this] {
        if (m_feedback)
            m_feedback->show(FeedbackInitialContext::general());
    });
}

void ShellNavigator::showRecognitionFeedback(const TranscriptionHistoryItem& item)
{
    QTimer::singleShot(0, this, [this, context = FeedbackInitialContext::recognition(item)] {
        if (m_feedback)
            m_feedback->show(context);
    });
}

void ShellNavigator::closeFeedback()
{
    // At once: a recording that starts closes the form before anything else
    // can reach it.
    if (m_feedback)
        m_feedback->close();
}

} // namespace qrv

#include "moc_ShellNavigator.cpp"
