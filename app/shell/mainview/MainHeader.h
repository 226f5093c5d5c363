// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace qrv {

class AppSettings;
class DictationCoordinator;
class PillButton;

// The top row of the main window: the product name and version centred
// across the full width, the update button beside them while an update
// waits, and the settings and projects buttons at the leading edge. The
// buttons only say that they were clicked; the main window decides what
// happens.
class MainHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainHeader)
public:
    MainHeader(const AppSettings& settings, const DictationCoordinator& coordinator, QWidget* parent = nullptr);

    // Redraws from the settings and the coordinator's state.
    void refresh();
    // Shows or hides the update button (an update waits) and redraws.
    void setUpdateAvailable(bool available);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // "(v1.4.2)": the version trimmed, "v" put in front unless it starts
    // with "v" or "V"; a blank version reads "vunknown".
    static QString versionLabel(const QString& version);

    QLabel* titleLabel() const { return m_title; }
    QLabel* versionLabelWidget() const { return m_version; }
    QPushButton* updateButton() const { return m_update; }
    PillButton* settingsButton() const { return m_settings; }
    PillButton* projectsButton() const { return m_projects; }

signals:
    void checkForUpdatesRequested();
    void settingsRequested();
    void projectsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutLayers();
    QString text(const char* key) const;

    const AppSettings& m_appSettings;
    const DictationCoordinator& m_coordinator;
    bool m_isUpdateAvailable = false;
    QWidget* m_buttons = nullptr;
    QWidget* m_titleGroup = nullptr;
    QLabel* m_title;
    QLabel* m_version;
    QPushButton* m_update;
    PillButton* m_settings;
    PillButton* m_projects;
};

// The row under the header while Accessibility or Input Monitoring is
// missing: the hotkeys are off, and a button asks for the permissions window.
class HotkeyWarningRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyWarningRow)
public:
    explicit HotkeyWarningRow(const AppSettings& settings, QWidget* parent = nullptr);
    void refresh();
    QPushButton* openButton() const { return m_open; }
    QLabel* message() const { return m_message; }

signals:
    void openPermissionsRequested();

private:
    const AppSettings& m_appSettings;
    QLabel* m_icon;
    QLabel* m_message;
    QPushButton* m_open;
};

} // namespace qrv
