// SPDX-License-Identifier: MIT
#include "shell/PanelController.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "shell/PanelControllerHost.h"
#include "shell/PanelWindow.h"
#include "shell/PlaceholderView.h"
#include "shell/SetupGate.h"
#include "utility_windows/ui/PermissionsOnboardingView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace qrv {

namespace {
const QSize kSetupSize(760, 660);
// The settings view is fixed at 960 × 760; its window takes that size.
const QSize kSettingsSize(960, 760);
// The projects window opens at its view's 920 × 620 and stretches between
// 760 × 520 and 1100 × 820.
const QSize kProjectsSize(920, 620);
const QSize kPermissionsSize(500, 390);
} // namespace

PanelController::PanelController(AppSettings& settings, const SetupGate& setupGate, PanelControllerHost& host,
                                 QObject* parent)
    : QObject(parent), m_settings(settings), m_setupGate(setupGate), m_host(host)
{
}

PanelController::~PanelController()
{
    for (auto* field : {&m_setupPanel, &m_settingsPanel, &m_projectsPanel, &m_permissionsPanel})
        drop(*field);
}

void PanelController::drop(QPointer<PanelWindow>& field)
{
    if (!field)
        return;
    PanelWindow* panel = field;
    field = nullptr;
    panel->clearShouldClose();
    panel->hide();
    panel->deleteLater();
}

QWidget* PanelController::placeholder(const QString& titleKey, const QString& messageKey)
{
    const auto language = m_settings.interfaceLanguage();
    return new PlaceholderView(localizedString(titleKey, language), localizedString(messageKey, language));
}

PanelWindow* PanelController::build(const QString& titleKey, QSize size, int style, QWidget* content)
{
    auto* panel = new PanelWindow(localizedString(titleKey, m_settings.interfaceLanguage()), size,
                                  static_cast<PanelWindow::Style>(style), content);
    panel->setShouldClose([this](PanelWindow* window) { return windowShouldClose(window); });
    return panel;
}

bool PanelController::isAnyDroppablePanelVisible() const
{
    for (const auto* field : {&m_settingsPanel, &m_projectsPanel, &m_permissionsPanel}) {
        if (*field && (*field)->isVisible())
            return true;
    }
    return false;
}

void PanelController::showSetupPanel()
{
    drop(m_settingsPanel);
    drop(m_projectsPanel);
    drop(m_permissionsPanel);
    m_host.closeMainWindow();
    m_host.closeQuickInsertPanel();
    m_host.declinePendingContinuePrompt();
    if (m_setupPanel && m_setupPanel->isVisible()) {
        centerOnMainScreen(m_setupPanel);
        m_setupPanel->makeKeyAndOrderFront();
        return;
    }
    drop(m_setupPanel);

    // The setup has recorded its completion when it calls back.
    QPointer<PanelController> self(this);
    QWidget* view = m_host.makeSetupView([self] {
        if (self)
            self->finishSetup();
    });
    m_setupPanel = build(QStringLiteral("setup.title"), kSetupSize, int(PanelWindow::Style::titledNoClose), view);
    centerOnMainScreen(m_setupPanel);
    m_setupPanel->makeKeyAndOrderFront();
}

void PanelController::finishSetup()
{
    drop(m_setupPanel);
    m_host.refreshPermissions();
    m_host.schedulePermissionCheck();
    m_host.showMainWindowActivating();
}

void PanelController::showSettingsPanel(const std::optional<QString>& tab)
{
    if (!m_setupGate.isSetupDone()) {
        m_setupGate.showSetup();
        return;
    }
    m_host.closeMainWindow();
    if (m_settingsPanel && m_settingsPanel->isVisible()) {
        if (tab)
            emit navigateSettings(*tab);
        QPointer<PanelWindow> panel = m_settingsPanel;
        QTimer::singleShot(0, this, [panel] {
            if (panel)
                panel->makeKeyAndOrderFront();
        });
        return;
    }
    drop(m_settingsPanel);
    const QString initialPage = tab.value_or(QStringLiteral("general"));
    QWidget* content = nullptr;
    if (m_settingsContent) {
        QPointer<PanelController> self(this);
        content = m_settingsContent(initialPage, [self] {
            if (self)
                QTimer::singleShot(0, self, [self] { self->dropSettingsPanel(); });
        });
    } else {
        content = placeholder(QStringLiteral("settings"), QStringLiteral("shell.placeholder.settings"));
    }
    m_settingsPanel = build(QStringLiteral("settings"), kSettingsSize, int(PanelWindow::Style::titledClosable), content);
    m_settingsPanel->setProperty("initialPage", initialPage);
    centerOnMainScreen(m_settingsPanel);
    m_settingsPanel->makeKeyAndOrderFront();
}

void PanelController::showProjectsPanel()
{
    if (!m_setupGate.isSetupDone()) {
        m_setupGate.showSetup();
        return;
    }
    if (m_projectsPanel && m_projectsPanel->isVisible()) {
        m_projectsPanel->makeKeyAndOrderFront();
        return;
    }
    drop(m_projectsPanel);
    QWidget* content = m_projectsContent
                           ? m_projectsContent()
                           : placeholder(QStringLiteral("projects"), QStringLiteral("shell.placeholder.projects"));
    m_projectsPanel = build(QStringLiteral("projects"), kProjectsSize, int(PanelWindow::Style::titledClosable), content);
    m_projectsPanel->setMinimumSize(760, 520);
    m_projectsPanel->setMaximumSize(1100, 820);
    centerOnMainScreen(m_projectsPanel);
    m_projectsPanel->makeKeyAndOrderFront();
}

void PanelController::showPermissionsPanel()
{
    if (!m_setupGate.isSetupDone()) {
        m_setupGate.showSetup();
        return;
    }
    if (m_permissionsPanel && m_permissionsPanel->isVisible()) {
        m_permissionsPanel->makeKeyAndOrderFront();
        return;
    }
    drop(m_permissionsPanel);
    m_settings.setHasSeenPermissionsOnboarding(true);
    QPointer<PanelController> self(this);
    auto done = [self] {
        if (!self)
            return;
        self->m_host.refreshPermissions();
        self->drop(self->m_permissionsPanel);
    };
    QWidget* view = nullptr;
    if (m_permissions) {
        view = new PermissionsOnboardingView(*m_permissions, m_settings, done);
    } else {
        auto* placeholder = new PlaceholderView(
            localizedString(QStringLiteral("permissions_title"), m_settings.interfaceLanguage()),
            localizedString(QStringLiteral("shell.placeholder.permissions"), m_settings.interfaceLanguage()));
        placeholder->addAction(
            localizedString(QStringLiteral("shell.placeholder.done"), m_settings.interfaceLanguage()), done);
        view = placeholder;
    }
    m_permissionsPanel =
        build(QStringLiteral("permissions_title"), kPermissionsSize, int(PanelWindow::Style::floating), view);
    centerOnMainScreen(m_permissionsPanel);
    m_permissionsPanel->makeKeyAndOrderFront();
}

bool PanelController::windowShouldClose(PanelWindow* window)
{
    if (m_host.isQuitting())
        return true;
    if (window == m_settingsPanel) {
        drop(m_settingsPanel);
        return false;
    }
    if (window == m_projectsPanel) {
        drop(m_projectsPanel);
        return false;
    }
    if (window == m_permissionsPanel) {
        drop(m_permissionsPanel);
        return false;
    }
    if (window == m_setupPanel) {
        showSetupPanel();
        return false;
    }
    window->hide();
    return false;
}

void PanelController::closeAllForQuit()
{
    for (auto* field : {&m_settingsPanel, &m_projectsPanel, &m_permissionsPanel, &m_setupPanel}) {
        if (*field)
            (*field)->close();
    }
}

void PanelController::centerOnMainScreen(QWidget* window)
{
    if (!window)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        const auto screens = QGuiApplication::screens();
        screen = screens.isEmpty() ? nullptr : screens.first();
    }
    if (!screen || screen->availableGeometry().isEmpty())
        return; // the window manager places it
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    window->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

} // namespace qrv
