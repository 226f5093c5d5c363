// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PanelWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace qrv {

class AppSettings;
class PanelControllerHost;
class PermissionsService;
class SetupGate;

// The windows the app delegate owns: the first-run setup, settings,
// projects and permissions. A window that is not on screen is built afresh
// when asked for, so its content starts from its defaults; a visible one is
// only brought to the front. "Dropping" a window detaches its close handler,
// hides it and releases it. The settings, projects and permissions windows
// open only once setup is done (the setup gate opens the setup instead).
// Main thread only; the settings, gate and host outlive it.
class PanelController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelController)
public:
    PanelController(AppSettings& settings, const SetupGate& setupGate, PanelControllerHost& host,
                    QObject* parent = nullptr);
    ~PanelController() override;

    // The permission monitor the permissions panel shows; until it is set
    // the panel only says what the app needs.
    void setPermissionsService(PermissionsService* permissions) { m_permissions = permissions; }
    // Builds the settings window's content for a page's raw value; `close`
    // drops the window. Without one the window shows a placeholder.
    using SettingsContentFactory = std::function<QWidget*(const QString& initialPage, std::function<void()> close)>;
    void setSettingsContentFactory(SettingsContentFactory factory) { m_settingsContent = std::move(factory); }
    // Builds the projects window's content. Without one the window shows a
    // placeholder.
    using ProjectsContentFactory = std::function<QWidget*()>;
    void setProjectsContentFactory(ProjectsContentFactory factory) { m_projectsContent = std::move(factory); }

    void showSetupPanel();
    void finishSetup();
    void showSettingsPanel(const std::optional<QString>& tab);
    void showProjectsPanel();
    void showPermissionsPanel();

    void dropSetupPanel() { drop(m_setupPanel); }
    void dropSettingsPanel() { drop(m_settingsPanel); }
    void dropProjectsPanel() { drop(m_projectsPanel); }
    void dropPermissionsPanel() { drop(m_permissionsPanel); }

    // Closes every panel without dropping it (quitting).
    void closeAllForQuit();

    PanelWindow* setupPanel() const { return m_setupPanel; }
    PanelWindow* settingsPanel() const { return m_settingsPanel; }
    PanelWindow* projectsPanel() const { return m_projectsPanel; }
    PanelWindow* permissionsPanel() const { return m_permissionsPanel; }
    bool isAnyDroppablePanelVisible() const;

    // The window's close request: see the .cpp.
    bool windowShouldClose(PanelWindow* window);

    // Places a window in the middle of the primary screen's available area.
    static void centerOnMainScreen(QWidget* window);

signals:
    // The settings window is open and should switch to a page.
    void navigateSettings(const QString& page);

private:
    void drop(QPointer<PanelWindow>& field);
    PanelWindow* build(const QString& titleKey, QSize size, int style, QWidget* content);
    QWidget* placeholder(const QString& titleKey, const QString& messageKey);

    AppSettings& m_settings;
    const SetupGate& m_setupGate;
    PanelControllerHost& m_host;
    QPointer<PanelWindow> m_setupPanel;
    QPointer<PanelWindow> m_settingsPanel;
    QPointer<PanelWindow> m_projectsPanel;
    QPointer<PanelWindow> m_permissionsPanel;
    PermissionsService* m_permissions = nullptr;
    SettingsContentFactory m_settingsContent;
    ProjectsContentFactory m_projectsContent;
};

} // namespace qrv
